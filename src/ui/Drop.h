// One drop on the window: how many items, and the full path of each.
#pragma once

#include <cstddef>
#include <filesystem>
#include <utility>
#include <vector>

namespace kom::ui {

// The items of one drop, each with its full path.
class Drop {
public:
    virtual ~Drop() = default;
    virtual std::size_t Count() const = 0;
    virtual std::filesystem::path Item(std::size_t i) const = 0;
};

// A drop whose paths are already known.
class PathListDrop final : public Drop {
public:
    explicit PathListDrop(std::vector<std::filesystem::path> paths) : paths_(std::move(paths)) {}
    std::size_t Count() const override { return paths_.size(); }
    std::filesystem::path Item(std::size_t i) const override { return paths_.at(i); }

private:
    std::vector<std::filesystem::path> paths_;
};

// The paths a program was started with, as a drop of them: each made
// absolute against the current folder, as a desktop drop gives them.
PathListDrop DropOfArguments(const std::vector<std::filesystem::path>& arguments);

} // namespace kom::ui
