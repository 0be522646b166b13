// Window folders kept for the work they hold, on every system.
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/TempFile.h"
#include "platform/WindowFolder.h"

#include <system_error>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Concatenates onto the whole path, so "/tmp/komview-ab" gives "/tmp/komview-ab.keep", a sibling
// of the folder and not an entry in it.
fs::path KeepNote(const fs::path& folder)
{
    fs::path note = folder;
    note += std::string(kWindowFolderKeep);
    return note;
}

std::string ReadNote(const fs::path& path)
{
    const File file = File::OpenRead(path);
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    if (!text.empty() && file.ReadAt(0, text.data(), text.size()) != text.size())
        throw Error(path, "cannot read it whole");
    return text;
}

} // namespace

void KeepWindowFolder(const fs::path& folder, std::string_view note)
{
    const fs::path path = KeepNote(folder);
    if (note.empty()) {
        std::error_code error;
        // remove returns false without an error when there is no note, so withdrawing a request
        // twice, or one never made, succeeds.
        if (!fs::remove(path, error) && error)
            throw Error(path, error.message());
        return;
    }
    // Whole or not at all: a window killed while it writes leaves the note before.
    TempFile written = TempFile::Create(folder.parent_path(), path.filename().string(), path);
    written.file().Write(note.data(), note.size());
    written.CommitAs(path);
}

std::vector<KeptWindowFolder> KeptWindowFolders(const fs::path& parentFolder)
{
    const fs::path parent = parentFolder.empty() ? SystemTempFolder() : parentFolder;
    std::vector<KeptWindowFolder> kept;
    std::error_code error;
    // A folder that cannot be listed, or a step that fails, ends the loop without throwing; what
    // was found until then is returned.
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const fs::path& folder = it->path();
        // Also passes over the markers and notes lying beside the folders, which are no window
        // folders themselves.
        if (!WindowFolderIsDead(folder))
            continue;
        try {
            if (std::error_code absent; fs::exists(KeepNote(folder), absent))
                kept.push_back({folder, ReadNote(KeepNote(folder))});
        } catch (const Error&) {
            // A note that cannot be read names no work to offer.
        }
    }
    return kept;
}

void RemoveKeptWindowFolder(const fs::path& folder) noexcept
{
    // A live window's folder must stay even when asked for by mistake.
    if (!WindowFolderIsDead(folder))
        return;
    std::error_code ignored;
    // A step that fails does not stop the next. If part of the folder remains, it has lost its
    // note and counts as an ordinary dead folder, which RemoveDeadWindowFolders may take.
    fs::remove_all(folder, ignored);
    fs::remove(KeepNote(folder), ignored);
    fs::path marker = folder;
    marker += std::string(kWindowFolderMarker);
    fs::remove(marker, ignored);
}

} // namespace kom
