/*
 * Lets a test drive windows on its own thread by posting input, running the message loop and
 * reading back the result. A posted drop is handled only once messages are pumped, so PostDrop
 * needs a later PumpUntil or PumpWaiting.
 */
#include "WindowsTestSupport.h"

#include "ui/win32/DropFilesBlock.h"

#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace kom::test {

bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Wakes on new input or after 20 ms, so a condition that changes without any message is
        // still rechecked.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpWaiting();
    }
    return true;
}

void PumpWaiting()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void PostDrop(HWND window, const std::vector<std::filesystem::path>& paths)
{
    HGLOBAL memory = kom::ui::win32::DropFilesBlock(paths, POINT{40, 40});
    if (memory == nullptr)
        throw std::runtime_error("GlobalAlloc failed");
    // A successful post hands the block to the receiver; after a failure it is still owned here.
    if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
        GlobalFree(memory);
        throw std::runtime_error("WM_DROPFILES cannot be posted");
    }
}

std::wstring WindowText(HWND window)
{
    // The extra character holds the terminator GetWindowTextW writes; resizing to the returned
    // count drops it.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::filesystem::path HostPath(const char* path)
{
    std::filesystem::path host(path);
    // For example, "/src/a.txt" becomes Z:\src\a.txt.
    if (path[0] == '/')
        host = std::filesystem::path(L"Z:\\") / std::filesystem::path(path + 1);
    return host.make_preferred();
}

} // namespace kom::test
