// Text put on the clipboard as CF_UNICODETEXT.
#pragma once

#include <windows.h>

#include <string>

namespace kom::view::win32 {

// Replaces the clipboard's content with the text; false when the clipboard
// cannot be opened or the memory cannot be had.
bool PutOnClipboard(HWND owner, const std::wstring& text);

} // namespace kom::view::win32
