// Helpers for driving Win32 windows and programs from a test.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kom::test {

// Handles the thread's window messages until `done` holds. False when it
// still does not hold after a minute: the test then fails instead of hanging.
bool PumpUntil(const std::function<bool()>& done);

// Handles the thread's waiting messages until none is left.
void PumpWaiting();

// Posts WM_DROPFILES to `window` as the shell does: a DROPFILES block with
// wide paths in GlobalAlloc(GHND) memory, which the receiver releases with
// DragFinish.
void PostDrop(HWND window, const std::vector<std::filesystem::path>& paths);

// The text of a window or control.
std::wstring WindowText(HWND window);

// A path of the build host handed in by the build: under Wine the host's
// root is drive Z:.
std::filesystem::path HostPath(const char* path);

} // namespace kom::test
