// The wake-up a worker gives a Win32 window: a message posted to it.
#pragma once

#include "ui/WakeWindow.h"

#include <windows.h>

namespace kom::ui::win32 {

// False only while the window's queue is full (the worker tries again); a
// window that is gone (destroyed while its worker ended) has nobody left to
// tell, and a worker that waited for it would never end.
inline WakeWindow PostedWake(HWND window, UINT message)
{
    return [window, message] {
        return PostMessageW(window, message, 0, 0) != 0 || GetLastError() != ERROR_NOT_ENOUGH_QUOTA;
    };
}

} // namespace kom::ui::win32
