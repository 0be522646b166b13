/*
 * Copies the text with its terminating null into a movable global block, then hands that block to
 * the clipboard.
 */
#include "view/win32/ClipboardText.h"

#include <cstring>

namespace kom::view::win32 {

bool PutOnClipboard(HWND owner, const std::wstring& text)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (memory == nullptr)
        return false;
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    if (!OpenClipboard(owner)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    // From a successful call on the system owns the block, so it must not be freed or written here
    // any more.
    const bool put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!put)
        GlobalFree(memory);   // the clipboard owns it only once it took it
    CloseClipboard();
    return put;
}

} // namespace kom::view::win32
