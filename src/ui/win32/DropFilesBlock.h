// The block of a shell drop of files (CF_HDROP, WM_DROPFILES): a DROPFILES
// header, then the paths, wide, each ended by NUL, and an empty path that
// ends the list; in GlobalAlloc(GHND) memory, which the receiver frees
// (DragFinish, ReleaseStgMedium). Header only: the drag of komview.exe and
// the tests' drops of both windows make it.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kom::ui::win32 {

// Null when the memory cannot be had.
inline HGLOBAL DropFilesBlock(const std::vector<std::filesystem::path>& paths, POINT at = {})
{
    std::wstring list;
    for (const std::filesystem::path& path : paths) {
        list += path.wstring();
        list += L'\0';
    }
    list += L'\0';   // the list ends with an empty path
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    if (memory == nullptr)
        return nullptr;
    auto* block = static_cast<DROPFILES*>(GlobalLock(memory));
    block->pFiles = sizeof(DROPFILES);
    block->pt = at;
    block->fNC = FALSE;
    block->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(block) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

} // namespace kom::ui::win32
