// The bytes of an entry, reported to a progress observer as they are read.
#pragma once

#include "ops/OperationOptions.h"
#include "platform/Streams.h"

#include <cstdint>

namespace kom {

// Reports the bytes of one entry as they are read for decoding; Finish
// reports any the decoder did not need, so each entry adds up to its size.
class ProgressSource final : public ByteSource {
public:
    ProgressSource(const ByteSource& source, ProgressObserver* progress) : source_(source), progress_(progress) {}
    std::uint64_t Size() const override { return source_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) const override
    {
        const std::size_t got = source_.ReadAt(offset, data, size);
        read_ += got;
        if (progress_)
            progress_->Worked(got);
        return got;
    }
    void Finish(std::uint64_t entrySize) const
    {
        if (progress_ && entrySize > read_)
            progress_->Worked(entrySize - read_);
        read_ = entrySize;
    }

private:
    const ByteSource& source_;
    ProgressObserver* progress_;
    mutable std::uint64_t read_ = 0;   // one entry, one thread
};

} // namespace kom
