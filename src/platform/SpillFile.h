// One temporary file in which several threads park runs of bytes that must
// wait outside memory. Room is handed out at the end under a lock; the bytes
// are written outside it, so threads do not wait for one another's writes.
// A run stays where it was parked until the file is removed, by the
// destructor: the archive is assembled straight from it. The file is made
// by the first Park, so an operation that parks nothing creates nothing.
#pragma once

#include "platform/TempFile.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kom {

struct SpilledRun {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

class SpillFile {
public:
    // See TempFile::Create: errors name reportAs. The file is made when the
    // first run is parked, so that an operation that parks nothing (an
    // update that finds nothing changed) creates nothing.
    SpillFile(const std::filesystem::path& folder, std::string_view stem, const std::filesystem::path& reportAs);
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Thread-safe.
    SpilledRun Park(const void* data, std::size_t size);
    // Where the parked runs lie; only once a run is parked.
    File& file() noexcept { return temp_->file(); }

private:
    std::filesystem::path folder_;
    std::string stem_;
    std::filesystem::path reportAs_;
    std::optional<TempFile> temp_;
    std::mutex mutex_;
    std::uint64_t end_ = 0;
};

} // namespace kom
