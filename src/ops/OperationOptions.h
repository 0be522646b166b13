// What a caller may choose about how an operation runs and hears of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kom {

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    // Called once, before the first entry, from the calling thread.
    virtual void Started(std::size_t totalEntries, std::uint64_t totalBytes) = 0;
    // Called after each entry, in table order, from the calling thread.
    virtual void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) = 0;
};

struct OperationOptions {
    unsigned threads = 0;                   // 0: one per core
    ProgressObserver* progress = nullptr;   // optional
};

unsigned ThreadCount(const OperationOptions& options);

} // namespace kom
