// Writers of one file take turns. Every kom that reads a file and then
// replaces it holds the file's writer lock from before the read until the
// new file has its name; a second one waits meanwhile. Readers take no
// lock and never wait.
//
// The lock is not taken on the file itself: a rename puts another file in
// its place (a lock on the old one then guards nothing), a file that does
// not exist yet has nothing to lock, and Windows replaces no file that is
// held open. It is taken on an empty lock file beside it, ".NAME.kom-lock",
// made by the first writer and removed by the holder as it leaves; a
// writer that was waiting on the removed one sees that its name now
// reaches another file, or none, and takes the lock again there. One that
// a killed writer left is taken over by the next writer and removed.
#pragma once

#include "platform/File.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace kom {

class WriterLock {
public:
    // Takes the writer lock of the file at path (links already followed;
    // the file need not exist). When another process holds it, waiting()
    // is called once and the lock is tried again a few times a second
    // until it is free, or until stopped() returns true: then
    // Error(reportAs, "interrupted") is thrown. Other errors name reportAs.
    // In a folder where no file can be made, no lock is taken: no file can
    // be renamed over path there either.
    static WriterLock Take(const std::filesystem::path& path, const std::filesystem::path& reportAs,
                           const std::function<void()>& waiting, const std::function<bool()>& stopped);

    WriterLock(WriterLock&& other) noexcept;
    WriterLock& operator=(WriterLock&&) = delete;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    // Removes the lock file and lets the next writer in.
    ~WriterLock();

    // The lock file of the file at path.
    static std::filesystem::path LockFileFor(const std::filesystem::path& path);
    // Whether a file name has the form of a lock file's (".NAME.kom-lock").
    static bool IsLockFileName(std::string_view name);

private:
    WriterLock(File::Handle handle, std::filesystem::path path, std::size_t registered) noexcept;

    File::Handle handle_;
    std::filesystem::path path_;
    std::size_t registered_;   // its place in the registry of temporary files
};

// How a writer waits for its turn, on every system: it says so once, then
// lets a short while pass before each new try, until it is asked to stop.
class LockWait {
public:
    LockWait(const std::filesystem::path& reportAs, const std::function<void()>& waiting,
             const std::function<bool()>& stopped);
    // The lock was found held: tells waiting() the first time, throws
    // Error(reportAs, "interrupted") when stopped() says so, else waits
    // before the next try.
    void Again();

private:
    const std::filesystem::path& reportAs_;
    const std::function<void()>& waiting_;
    const std::function<bool()>& stopped_;
    bool told_ = false;
};

} // namespace kom
