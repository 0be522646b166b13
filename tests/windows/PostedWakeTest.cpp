// A worker's wake-up of a Win32 window: a message posted to it, and true
// once the window is gone, so that a worker ending after its window (closed
// while the check of a large archive still ran) is not left waiting for it.
#include "ui/win32/PostedWake.h"

#include <gtest/gtest.h>

namespace kom::ui::win32 {
namespace {

TEST(PostedWakeTest, PostsToTheWindowAndTellsAWorkerWhoseWindowIsGoneToStopTrying)
{
    constexpr UINT kWake = WM_APP + 7;
    HWND window = CreateWindowExW(0, L"STATIC", L"wake", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const WakeWindow wake = PostedWake(window, kWake);
    EXPECT_TRUE(wake());
    MSG message{};
    EXPECT_TRUE(PeekMessageW(&message, window, kWake, kWake, PM_REMOVE)) << "the wake-up is in the window's queue";

    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(wake()) << "nobody is left to tell: a worker that tried again would never end";
}

} // namespace
} // namespace kom::ui::win32
