// A file under a fresh, unique name in a given folder, created exclusively
// so that no file of the user's is ever opened or replaced, and readable
// by its owner only until it is committed: it then takes the mode of the
// file it replaces or, under a new name, a new file's usual mode. Unless it is
// committed under its final name, its destructor removes it; so does the
// end of the process through a signal or the console's close, once
// RemoveTempFilesWhenEnded has been called (see TempFileRegistry.h).
#pragma once

#include "platform/File.h"
#include "platform/ReplaceTarget.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kom {

struct FileStamp;

// The stamp of a file just renamed to target, given its stamp as written
// (taken under its temporary name, after its close): what lies at target
// now where that is still the file written (the same identity, size and
// last write: a rename changes only its last change, on POSIX systems),
// else the stamp as written, which then matches nothing there, so that a
// program that wrote or replaced the file in the instant after the rename
// is never taken for the one that wrote it. On Windows, whose replace may
// give the result an identity of its own, size and last write decide.
FileStamp CommittedStamp(const std::optional<FileStamp>& written, const std::filesystem::path& target) noexcept;

// Whether a file name has the form of TempFile's names, ".STEM.xxxxxxxxxx.tmp"
// (ten of a-z and 0-9): what a killed process or a power cut may leave,
// which is never taken for a file of the user's.
bool IsTempFileName(std::string_view name);

// A fresh name of that form for stem: ".STEM.xxxxxxxxxx.tmp".
std::string TempFileName(std::string_view stem);

class TempFile {
public:
    // The name is "." + stem (UTF-8, cut short where the name would pass
    // 255 bytes) + "." + random letters + ".tmp" (IsTempFileName). Errors, also those of
    // file(), name reportAs: the file this one will become.
    static TempFile Create(const std::filesystem::path& folder, std::string_view stem,
                           const std::filesystem::path& reportAs);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    File& file() noexcept { return file_; }
    const std::filesystem::path& path() const noexcept { return path_; }

    // Gives the file a new file's usual mode (GiveNewFileMode) through its
    // handle and closes it (checked): what CommitAs and CommitAsNew start
    // with, for a caller that wants the close behind it before it commits.
    // After it, file() is closed. Errors name file().path().
    void Finish();
    // Finishes the file (unless Finish was called), then renames it over
    // target in one step: target is either as it was or wholly replaced;
    // then syncs target's folder (SyncFolder), so that the new name
    // survives a power failure; a caller that commits many files into one
    // folder passes FolderSync::ByCaller and syncs it once, before it says
    // they are written. Call file().Sync() first where the content must
    // survive one too.
    enum class FolderSync { Now, ByCaller };
    void CommitAs(const std::filesystem::path& target, FolderSync sync = FolderSync::Now);
    // As CommitAs, but an existing target is never replaced: returns false
    // then, and the temporary file is removed by the destructor.
    bool CommitAsNew(const std::filesystem::path& target, FolderSync sync = FolderSync::Now);
    // As CommitAs over target.path, found by FindReplaceTarget before the
    // work began: the new file takes the mode, owner and group (on Windows
    // the attributes and ACL) of the file it replaces, or a new file's usual
    // mode where there was none. A symbolic link is
    // not replaced: the file it names is. Returns the stamp of the file
    // committed, taken as the rename leaves it (see CommittedStamp).
    FileStamp CommitReplacing(const ReplaceTarget& target);

private:
    TempFile(File file, std::filesystem::path path, std::size_t registered) noexcept;
    // After the rename to target: the file is the user's now; its folder
    // is synced unless the caller does it.
    void Committed(const std::filesystem::path& target, FolderSync sync);

    File file_;
    std::filesystem::path path_;
    bool owned_ = true;
    bool finished_ = false;    // given its mode and closed
    std::size_t registered_;   // its place in the registry of temporary files
};

} // namespace kom
