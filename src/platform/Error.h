// The one exception type of the library: every failure names the file it
// concerns, the archive entry where there is one, and the reason.
#pragma once

#include "platform/Translation.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kom {

class Error : public std::runtime_error {
public:
    Error(std::filesystem::path path, std::string reason);
    Error(std::filesystem::path path, std::string entry, std::string reason);

    const std::filesystem::path& path() const noexcept { return path_; }
    const std::string& entry() const noexcept { return entry_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::filesystem::path path_;
    std::string entry_;
    std::string reason_;
};

// A failure of a routine that has no file of its own (the codec, the table
// parser); the caller turns it into an Error that names the file.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& reason, std::string entry = {})
        : std::runtime_error(reason), entry_(std::move(entry)) {}
    const std::string& entry() const noexcept { return entry_; }

private:
    std::string entry_;
};

// The reason of a run stopped on the user's request (Ctrl-C, the window's
// stop), translated where it is said.
// TRANSLATORS: the run was stopped by the user (Ctrl-C, or the window's stop).
inline constexpr const char* kInterrupted = N_("interrupted");

// The reason text of the last failed C library call (errno).
std::string SystemReason();
std::string SystemReason(int errorCode);
#ifdef _WIN32
// The reason text of a Windows error code (GetLastError), as UTF-8.
std::string WindowsReason(unsigned long code);
#endif

} // namespace kom
