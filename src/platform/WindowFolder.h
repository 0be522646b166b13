// The private folder of one browser window, where the entries it opens or
// lets be dragged out are written: owner-only (0700 on POSIX; on Windows
// inside the user's own temporary folder), removed when the window closes
// and when the process is ended by a signal. A window that is killed
// outright leaves it behind; the next window to start removes it. Beside
// each folder ("komview-NAME") lies its marker ("komview-NAME.alive"), made
// before the folder and locked by its window while it lives (flock on
// POSIX, a handle opened without sharing and deleted on close on Windows),
// so that a folder whose marker is gone or can be locked is known dead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

// The start of every window folder's name, and the end of its marker's.
inline constexpr std::string_view kWindowFolderPrefix = "komview-";
inline constexpr std::string_view kWindowFolderMarker = ".alive";
// Beside a folder whose files hold work not yet saved elsewhere (edits of
// entries not written back): "komview-NAME.keep". Such a folder outlives a
// window that is killed or ended by a signal, until the next window that
// takes the work over removes it (RemoveKeptWindowFolder); a window that
// closes removes it with its folder.
inline constexpr std::string_view kWindowFolderKeep = ".keep";

class WindowFolder {
public:
    // Makes a new folder in parent (the system's temporary folder when
    // empty) and locks its marker. Throws Error naming the folder.
    explicit WindowFolder(const std::filesystem::path& parent = {});
    // Removes the folder and all in it; never throws.
    ~WindowFolder();
    WindowFolder(const WindowFolder&) = delete;
    WindowFolder& operator=(const WindowFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path markerPath_;
    std::size_t registered_ = 0;   // its place among the folders removed on a signal
#ifdef _WIN32
    void* marker_ = nullptr;       // HANDLE
#else
    int marker_ = -1;
#endif
};

// Has the window folder kept when its window ends other than by closing,
// with note beside it (its window's own words: what the work is about);
// an empty note removes the request. Throws Error naming the note.
void KeepWindowFolder(const std::filesystem::path& folder, std::string_view note);

// The folders of windows that are gone, kept with a note (KeepWindowFolder),
// each with its note.
struct KeptWindowFolder {
    std::filesystem::path folder;
    std::string note;
};
std::vector<KeptWindowFolder> KeptWindowFolders(const std::filesystem::path& parent = {});

// Removes a kept folder of a window that is gone, with its note and
// marker; never throws.
void RemoveKeptWindowFolder(const std::filesystem::path& folder) noexcept;

// Whether the window folder's window is gone (its marker gone or no longer
// locked); false for a live one and for anything that is no window folder.
bool WindowFolderIsDead(const std::filesystem::path& folder) noexcept;

// Removes the folders of windows that are gone (their markers gone or no
// longer locked) from parent (the system's temporary folder when empty): a
// live window's folder stays, and so does everything whose name does not
// begin with kWindowFolderPrefix, that is no folder (a link to one
// included), that is kept (KeepWindowFolder), or (POSIX) that belongs to
// another user. Returns how many
// were removed; never throws.
std::size_t RemoveDeadWindowFolders(const std::filesystem::path& parent = {}) noexcept;

// Has the process remove every live WindowFolder (and the registered
// temporary files, RemoveTempFilesWhenEnded) before it ends through a
// signal whose default action ends it. POSIX only; does nothing on Windows,
// where a window ends through its messages.
void RemoveWindowFoldersWhenEnded();

// The system's temporary folder ($TMPDIR or /tmp; GetTempPathW).
std::filesystem::path SystemTempFolder();

} // namespace kom
