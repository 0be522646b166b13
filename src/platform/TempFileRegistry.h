// The temporary files that exist right now, kept where a signal handler (or,
// on Windows, a console control handler) can reach them: when the process
// is ended from outside, they are removed first, so that no partial file is
// left to be taken for the user's own.
#pragma once

#include <cstddef>
#include <filesystem>

namespace kom {

// Up to this many temporary files are known at once; one made while all
// places are taken is still removed on every ordinary way out, only not by
// RemoveRegisteredTempFiles.
constexpr std::size_t kRegisteredTempFiles = 256;

// Notes the path (as the system is handed it); returns the place to give
// back to UnregisterTempFile, or kRegisteredTempFiles when none was free or
// the path is too long to note.
std::size_t RegisterTempFile(const std::filesystem::path& path) noexcept;
void UnregisterTempFile(std::size_t place) noexcept;

// Removes every registered file. Async-signal-safe: reads only fixed
// memory and lock-free atomics and calls only unlink (DeleteFileW on
// Windows).
void RemoveRegisteredTempFiles() noexcept;

// Removes every registered file for good, as the process ends from
// outside: waits for a temporary file being made (see TempFileCreation),
// and from then on none is made. Async-signal-safe as above.
void EndTempFiles() noexcept;

// Held while a temporary file is registered and made, so that the end of
// the process (EndTempFiles) never removes a name just before its file is
// made: the end waits for the creation, and a creation that starts after
// the end has begun waits for the process to end. On POSIX the signals are
// blocked in the thread meanwhile, so that a handler never runs inside it.
class TempFileCreation {
public:
    TempFileCreation() noexcept;
    ~TempFileCreation();
    TempFileCreation(const TempFileCreation&) = delete;
    TempFileCreation& operator=(const TempFileCreation&) = delete;

private:
#ifndef _WIN32
    unsigned char blocked_[128];   // the thread's signal mask before (a sigset_t)
#endif
};

// Has the process remove the registered files before it ends through a
// signal whose default action ends it (POSIX: HUP, INT, QUIT, TERM, PIPE,
// ALRM, USR1, USR2, VTALRM, PROF, XCPU, POLL), or through the console being
// closed, the user logging off or the system shutting down (Windows). The
// process then ends as it would have. Handlers installed later for some of
// these signals (a graceful stop on Ctrl-C) take their place.
void RemoveTempFilesWhenEnded();

} // namespace kom
