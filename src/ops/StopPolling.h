// A source and a sink that end a long loop soon after the caller asks to
// stop: each read and each write first checks the stop flag. Decoding and
// comparing read and write in pieces of at most a MiB (a small entry that
// is decoded in one piece: at most 8 MiB), so wrapping what such a loop
// reads or writes makes it poll that often, without the format code
// knowing of stopping.
#pragma once

#include "ops/OperationOptions.h"
#include "platform/Streams.h"

#include <filesystem>

namespace kom {

// Reads through to source; throws Error(path, "interrupted") once stopped.
class StopPollingSource final : public ByteSource {
public:
    StopPollingSource(const ByteSource& source, const OperationOptions& options, const std::filesystem::path& path)
        : source_(source), options_(options), path_(path)
    {
    }
    std::uint64_t Size() const override { return source_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) const override;

private:
    const ByteSource& source_;
    const OperationOptions& options_;
    const std::filesystem::path& path_;
};

// Writes through to sink; throws Error(path, "interrupted") once stopped.
class StopPollingSink final : public ByteSink {
public:
    StopPollingSink(ByteSink& sink, const OperationOptions& options, const std::filesystem::path& path)
        : sink_(sink), options_(options), path_(path)
    {
    }
    void Write(const void* data, std::size_t size) override;

private:
    ByteSink& sink_;
    const OperationOptions& options_;
    const std::filesystem::path& path_;
};

} // namespace kom
