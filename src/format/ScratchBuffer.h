// Working memory that a thread reuses from one entry to the next. It is
// made once, at its full capacity, on first use and never cleared: decoding
// many entries in a row then neither zeroes nor maps fresh pages for each
// one, and pages that no entry ever reaches take no memory.
#pragma once

#include <cstddef>
#include <memory>

namespace kom {

class ScratchBuffer {
public:
    explicit ScratchBuffer(std::size_t capacity) : capacity_(capacity) {}

    // The capacity's bytes, of unspecified content.
    unsigned char* data()
    {
        if (!data_)
            data_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
        return data_.get();
    }

private:
    std::unique_ptr<unsigned char[]> data_;
    std::size_t capacity_;
};

} // namespace kom
