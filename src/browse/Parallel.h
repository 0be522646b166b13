// Work on a million rows split over the cores, each thread a stretch of its own.
#pragma once

#include "platform/Cores.h"

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace kom::browse {

// How many stretches n items make, at least minimum items each, at most
// one per core.
inline std::size_t Stretches(std::size_t n, std::size_t minimum)
{
    return std::clamp<std::size_t>(n / std::max<std::size_t>(minimum, 1), 1, std::max(1u, UsableCores()));
}

// Calls work(from, to, stretch) for each of `stretches` stretches of
// [0, n), on as many threads (this one included), and returns when all
// are done.
template <typename Work>
void ForStretches(std::size_t n, std::size_t stretches, const Work& work)
{
    if (stretches <= 1) {
        work(std::size_t{0}, n, std::size_t{0});
        return;
    }
    std::vector<std::jthread> threads;
    threads.reserve(stretches - 1);
    for (std::size_t t = 1; t < stretches; ++t)
        threads.emplace_back([&, t] { work(n * t / stretches, n * (t + 1) / stretches, t); });
    work(0, n / stretches, 0);
}

// std::sort of the items on every core: stretches sorted apart, then merged.
template <typename Item, typename Less>
void ParallelSort(std::vector<Item>& items, const Less& less)
{
    const std::size_t stretches = Stretches(items.size(), 1 << 15);
    std::vector<std::size_t> bounds(stretches + 1);
    for (std::size_t t = 0; t <= stretches; ++t)
        bounds[t] = items.size() * t / stretches;
    ForStretches(items.size(), stretches, [&](std::size_t from, std::size_t to, std::size_t) {
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(from), items.begin() + static_cast<std::ptrdiff_t>(to),
                  less);
    });
    // Neighbours merged pairwise, each round's merges on threads of their own.
    for (std::size_t width = 1; width < stretches; width *= 2) {
        std::vector<std::jthread> merges;
        for (std::size_t t = 0; t + width < stretches; t += 2 * width) {
            const std::size_t first = bounds[t], middle = bounds[t + width],
                              last = bounds[std::min(t + 2 * width, stretches)];
            merges.emplace_back([&items, &less, first, middle, last] {
                std::inplace_merge(items.begin() + static_cast<std::ptrdiff_t>(first),
                                   items.begin() + static_cast<std::ptrdiff_t>(middle),
                                   items.begin() + static_cast<std::ptrdiff_t>(last), less);
            });
        }
    }
}

} // namespace kom::browse
