// Where the komdrop.exe windows of one user in one session meet. The first
// komdrop.exe makes the mutex "Local\komdrop-SID" (SID: the user's); while
// it lives, a later komdrop.exe started with paths finds the window of
// komdrop's class that listens (it carries the window property
// kHandOffProperty) and whose process runs as the same user, lets it come to
// the front, and sends it the paths with WM_COPYDATA (ui/HandOff.h, in
// UTF-16); the window answers TRUE when it takes them. A window of the class
// that does not listen (one a test made) is sent nothing. A mutex goes with the last process that
// holds it: a killed komdrop.exe leaves nothing behind.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace kom::ui::win32 {

// The WM_COPYDATA kind of the message (COPYDATASTRUCT::dwData).
inline constexpr ULONG_PTR kHandOffData = 0x4B4F4D31;   // "KOM1"
// The property a window that listens carries (SetPropW), while it does.
inline constexpr const wchar_t* kHandOffProperty = L"komdrop.HandOff";

class HandOff {
public:
    HandOff() = default;
    explicit HandOff(HANDLE mutex) : mutex_(mutex) {}
    ~HandOff();
    HandOff(HandOff&& other) noexcept;
    HandOff& operator=(HandOff&& other) noexcept;
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

    bool handed = false;   // the open window took the paths: end here
    // This process made the mutex: its window takes what later ones hand.
    bool Listening() const { return mutex_ != nullptr; }

private:
    HANDLE mutex_ = nullptr;
};

// At the start of komdrop.exe: hands the paths (absolute) to the open window
// of windowClass of this user when there is one and it takes them; else
// makes the mutex when no komdrop.exe of the user holds it. Never throws:
// what fails means a window of its own.
HandOff StartHandOff(const std::vector<std::filesystem::path>& paths, const wchar_t* windowClass);

// The paths of a WM_COPYDATA that a later komdrop.exe sent; none when it is
// anything else (another kind, an odd or too large size, a message that
// ReadHandOffMessage refuses).
std::optional<std::vector<std::filesystem::path>> HandedPaths(const COPYDATASTRUCT& data);

} // namespace kom::ui::win32
