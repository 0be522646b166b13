// What the window shows, held between the browser's model and the Win32
// controls: the model's rows and texts in UTF-16 as the controls take them,
// the preview's picture as a bitmap, and the model's work (the check, a
// preview, an extraction) on worker threads whose reports wake the window.
// It decides nothing the model decides: sorting, filtering, verdicts,
// plans and the rule of what would run are the model's.
#pragma once

#include "ui/WakeWindow.h"

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kom::view::win32 {

// The preview pane's content: a title line, and text or a picture.
struct TPreviewShown {
    std::wstring title;
    std::wstring text;            // with CR LF between lines, as an edit control takes them
    HBITMAP bitmap = nullptr;     // owned by TViewState
    int width = 0;
    int height = 0;
};

class TViewState {
public:
    // wake: posts the window's wake-up message (from any thread).
    explicit TViewState(kom::ui::WakeWindow wake);
    ~TViewState();
    TViewState(const TViewState&) = delete;
    TViewState& operator=(const TViewState&) = delete;

    void Open(const std::filesystem::path& archive);
    bool HasArchive() const;
    // Why the archive cannot be shown (translated); empty when it can.
    std::wstring Reason() const;
    std::wstring Title() const;

    std::size_t RowCount() const;
    const std::wstring& CellText(std::size_t row, int column);
    void CacheHint(std::size_t from, std::size_t to);
    // The first row at or after start (wrapping round when asked) whose name
    // begins with the text, any letter case; -1 when none.
    int FindRow(const std::wstring& prefix, std::size_t start, bool wrap) const;

    void SortBy(int column);
    void Filter(const std::wstring& text, bool damagedOnly);
    void Select(const std::vector<std::size_t>& rows, std::optional<std::size_t> focused);

    // On the window's thread, for the wake-up: whether the rows changed
    // (the table read, verdicts arrived) and whether a preview is ready.
    bool Arrived();
    bool PreviewArrived();
    const TPreviewShown& PreviewShown() const { return shown_; }

    std::wstring StatusText() const;
    bool Working() const;
    void Cancel();
    void CheckAgain();
    // A line for the status bar until the next change.
    void Say(const std::string& text);

    // The file the entry was written to in the private folder, to be opened;
    // nothing when the system would run it (the preview then shows why) or
    // it could not be written (the status bar says why).
    std::optional<std::filesystem::path> FileToOpen(std::size_t row);
    void SayNotOpened(const std::filesystem::path& file);

    // Extracts the rows (every row shown when none) into the folder on a
    // worker; ask answers the question before files are replaced.
    void Extract(const std::vector<std::size_t>& rows, const std::filesystem::path& folder,
                 const std::function<bool(const std::wstring& text)>& ask);
    // The entries' names, one a line (CR LF).
    std::wstring NamesOf(const std::vector<std::size_t>& rows) const;
    // Writes the rows into the private folder for a drag; their files.
    std::vector<std::filesystem::path> WriteForDrag(const std::vector<std::size_t>& rows);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    TPreviewShown shown_;
};

} // namespace kom::view::win32
