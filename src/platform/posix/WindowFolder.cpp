/*
 * Makes working folders under a parent folder, and clears away those whose process has ended.
 * Whether a folder is alive is told by a lock on a marker file beside it: the constructor takes
 * the lock, the destructor lets it go last, and WindowFolderIsDead and RemoveDeadWindowFolders try
 * to take the same lock, which the kernel drops when its holder dies. A fixed table of paths lets
 * the signal handler find the live folders without allocating. A keep file beside a folder spares
 * it from the handler and from RemoveDeadWindowFolders.
 */
#include "platform/WindowFolder.h"

#include "platform/Error.h"
#include "platform/TempFileRegistry.h"
#include "platform/posix/EndingSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace kom {

namespace {

// The live folders, where a signal handler can reach them: fixed memory
// and lock-free atomics only.
constexpr std::size_t kFolderPlaces = 16;
constexpr std::size_t kLongestFolder = 4096;
struct FolderPlace {
    std::atomic<bool> used{false};
    char path[kLongestFolder] = {};
};
std::array<FolderPlace, kFolderPlaces> folders;

// Returns the place taken, or kFolderPlaces when the path is too long or all 16 are in use. Such a
// folder still works, but the signal handler does not know of it.
std::size_t RegisterFolder(const std::filesystem::path& path) noexcept
{
    const std::string& text = path.native();
    if (text.size() >= kLongestFolder)
        return kFolderPlaces;
    for (std::size_t i = 0; i < kFolderPlaces; ++i) {
        bool expected = false;
        // The path must be empty as well: UnregisterFolder clears it after used, and a place taken
        // between the two steps would lose its new path.
        if (folders[i].path[0] == '\0' && folders[i].used.compare_exchange_strong(expected, true)) {
            std::memcpy(folders[i].path, text.c_str(), text.size() + 1);
            return i;
        }
    }
    return kFolderPlaces;
}

void UnregisterFolder(std::size_t place) noexcept
{
    if (place >= kFolderPlaces)
        return;
    folders[place].used.store(false);
    folders[place].path[0] = '\0';
}

// Removes what the open folder holds, sub-folders to a depth of 32, with
// async-signal-safe calls only; links are removed, never followed.
void RemoveContents(int folder, int depth) noexcept
{
#ifdef SYS_getdents64
    // Each level has a buffer of its own, so the 33 levels (depth 0 to 32) take about 33 KiB of
    // stack.
    alignas(8) char buffer[1024];
    for (;;) {
        bool removed = false;
        if (::lseek(folder, 0, SEEK_SET) != 0)
            return;
        long n;
        while ((n = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < n;) {
                // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name
                unsigned short length;
                // The name follows at 8 + 8 + 2 + 1 = 19; the length is copied out bytewise, with
                // no need of an aligned read.
                std::memcpy(&length, buffer + at + 16, sizeof length);
                const unsigned char type = static_cast<unsigned char>(buffer[at + 18]);
                const char* name = buffer + at + 19;
                at += length;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                // An entry of unknown type is tried as a file first; unlinkat fails on a folder,
                // which then goes on to the openat below.
                if (type != DT_DIR && ::unlinkat(folder, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (depth >= 32)
                    continue;
                const int sub = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0)
                    continue;
                RemoveContents(sub, depth + 1);
                ::close(sub);
                // A sub-folder that still holds something is not removed and does not count, so
                // the passes come to an end.
                if (::unlinkat(folder, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
        // Entries move as others are removed: read again until a pass removes nothing.
        if (!removed)
            return;
    }
#else
    (void)folder;
    (void)depth;
#endif
}

// path with suffix after it, in fixed memory; false when it is too long.
bool Beside(const char* path, std::string_view suffix, char (&out)[kLongestFolder + 16]) noexcept
{
    const std::size_t length = std::strlen(path);
    // Equality is refused too, as the closing zero needs a byte: in 4112 bytes, 4111 characters
    // fit.
    if (length + suffix.size() >= sizeof out)
        return false;
    std::memcpy(out, path, length);
    std::memcpy(out + length, suffix.data(), suffix.size());
    out[length + suffix.size()] = '\0';
    return true;
}

// The folder, then its marker beside it; a folder kept for its work
// (KeepWindowFolder) stays.
void RemoveFolderNow(const char* path) noexcept
{
    char keep[kLongestFolder + 16];
    if (Beside(path, kWindowFolderKeep, keep) && ::access(keep, F_OK) == 0)
        return;
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        RemoveContents(folder, 0);
        ::close(folder);
        ::rmdir(path);
    }
    char marker[kLongestFolder + 16];
    const std::size_t length = std::strlen(path);
    std::memcpy(marker, path, length);
    std::memcpy(marker + length, kWindowFolderMarker.data(), kWindowFolderMarker.size());
    marker[length + kWindowFolderMarker.size()] = '\0';
    ::unlink(marker);
}

extern "C" void RemoveFoldersAndEnd(int signal)
{
    // A place claimed but not yet filled has an empty path and is passed over.
    for (FolderPlace& place : folders)
        if (place.used.load() && place.path[0] != '\0')
            RemoveFolderNow(place.path);
    EndTempFiles();
    EndAsSignalWould(signal);
}

// The constructor and RemoveDeadWindowFolders both come through here, so that an empty parent
// means the same folder to both.
std::filesystem::path ParentOrTemp(const std::filesystem::path& parent)
{
    return parent.empty() ? SystemTempFolder() : parent;
}

std::string RandomName()
{
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(kWindowFolderPrefix);
    // The zero that ends kLetters is left out: 37 - 1 = 36, so the index runs from 0 to 35.
    for (int i = 0; i < 10; ++i)
        name += kLetters[generator() % (sizeof kLetters - 1)];
    return name;
}

} // namespace

std::filesystem::path SystemTempFolder()
{
    // An empty TMPDIR counts as unset.
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

// Takes the marker's name first, then makes the folder, so the folder never stands without a
// locked marker. A name already taken leads to a new one, for attempts 0 to 99; the next clash
// throws. No destructor runs after a throw here, so each failing branch removes what was made up
// to then.
WindowFolder::WindowFolder(const std::filesystem::path& parentFolder)
{
    const std::filesystem::path parent = ParentOrTemp(parentFolder);
    for (int attempt = 0;; ++attempt) {
        const std::string name = RandomName();
        // The marker is locked before it takes its name, so that no other
        // window ever finds it unlocked while this one lives.
        const std::filesystem::path fresh = parent / ("." + name + ".new");
        const int marker = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (marker < 0)
            throw Error(parent, SystemReason());
        const std::filesystem::path markerPath = parent / (name + std::string(kWindowFolderMarker));
        const std::filesystem::path folder = parent / name;
        // The number is not what tells life from death: WindowFolderIsDead goes by the lock alone.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::flock(marker, LOCK_EX | LOCK_NB) != 0 || ::write(marker, pid.data(), pid.size()) < 0) {
            // The reason is taken before unlink and close can change errno.
            const std::string reason = SystemReason();
            ::unlink(fresh.c_str());
            ::close(marker);
            throw Error(fresh, reason);
        }
        // link fails where the name exists, while a rename would replace another window's marker.
        // The lock belongs to the open file, not to its name, so it holds through the link and the
        // removal of the first name.
        if (::link(fresh.c_str(), markerPath.c_str()) != 0) {
            const int error = errno;
            ::unlink(fresh.c_str());
            ::close(marker);
            if (error == EEXIST && attempt < 100)
                continue;
            throw Error(markerPath, SystemReason(error));
        }
        ::unlink(fresh.c_str());
        if (::mkdir(folder.c_str(), 0700) != 0) {
            const int error = errno;
            ::unlink(markerPath.c_str());
            ::close(marker);
            if (error == EEXIST && attempt < 100)
                continue;
            throw Error(folder, SystemReason(error));
        }
        path_ = folder;
        markerPath_ = markerPath;
        // Kept open for the life of the object, since closing it would release the lock.
        marker_ = marker;
        registered_ = RegisterFolder(folder);
        return;
    }
}

// The place is given up first, so that the handler no longer goes after this folder. The lock is
// held until folder and marker are gone, so no other process takes a half-removed folder for a
// dead one. A keep file does not spare the folder here; it is removed as well.
WindowFolder::~WindowFolder()
{
    UnregisterFolder(registered_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    ::unlink((path_.native() + std::string(kWindowFolderKeep)).c_str());
    ::unlink(markerPath_.c_str());
    ::close(marker_);
}

// Answers true only for a folder of this user that nobody holds; any doubt, such as a marker that
// cannot be opened or an exception, gives false.
bool WindowFolderIsDead(const std::filesystem::path& path) noexcept
{
    try {
        const std::string name = path.filename().string();
        // Marker and keep files start with the same prefix as their folder, so their endings are
        // ruled out.
        if (name.rfind(kWindowFolderPrefix, 0) != 0 || name.ends_with(kWindowFolderMarker) ||
            name.ends_with(kWindowFolderKeep))
            return false;
        struct stat folder {};
        if (::lstat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::getuid())
            return false;
        const std::string markerPath = path.native() + std::string(kWindowFolderMarker);
        const int marker = ::open(markerPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (marker < 0)
            // No marker: its window removed it last, or died before making the folder.
            return errno == ENOENT;
        // Getting the lock proves that no one held it. It is released again at once, so the answer
        // is true of this moment only.
        const bool dead = ::flock(marker, LOCK_EX | LOCK_NB) == 0;
        ::close(marker);
        return dead;
    } catch (...) {
        return false;
    }
}

std::size_t RemoveDeadWindowFolders(const std::filesystem::path& parentFolder) noexcept
{
    std::size_t removed = 0;
    try {
        const std::filesystem::path parent = ParentOrTemp(parentFolder);
        std::error_code error;
        // An error while listing ends the loop, and what was removed until then is still counted.
        for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.rfind(kWindowFolderPrefix, 0) != 0 || name.ends_with(kWindowFolderMarker))
                continue;
            if (std::error_code absent; std::filesystem::exists(it->path().native() + std::string(kWindowFolderKeep), absent))
                continue;   // kept for the work it holds
            struct stat folder {};
            // lstat looks at the entry itself, so a link to a folder is passed over, as is another
            // user's folder.
            if (::lstat(it->path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::getuid())
                continue;
            const std::filesystem::path markerPath = parent / (name + std::string(kWindowFolderMarker));
            const int marker = ::open(markerPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (marker < 0 && errno != ENOENT)
                continue;
            // No marker: its window removed it last, or died before making the folder.
            if (marker >= 0 && ::flock(marker, LOCK_EX | LOCK_NB) != 0) {
                ::close(marker);
                continue;   // alive
            }
            std::error_code ignored;
            // The marker's lock is still held here, so another process clearing the same parent
            // passes this folder over.
            std::filesystem::remove_all(it->path(), ignored);
            if (marker >= 0) {
                ::unlink(markerPath.c_str());
                ::close(marker);
            }
            ++removed;
        }
    } catch (...) {
    }
    return removed;
}

void RemoveWindowFoldersWhenEnded()
{
    // The handler reads the table when the signal comes, so folders made after this call are found
    // too. It also calls EndTempFiles.
    HandleEndingSignals(RemoveFoldersAndEnd);
}

} // namespace kom
