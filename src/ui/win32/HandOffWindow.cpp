#include "ui/win32/HandOffWindow.h"

#include "ui/HandOff.h"

#include <sddl.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

namespace kom::ui::win32 {

namespace fs = std::filesystem;

namespace {

// How long a starting komdrop.exe waits for the open window's answer; one
// that does not answer by then is taken for hung.
constexpr UINT kAnswerMilliseconds = 30000;

// The SID of the user a process runs as, or empty.
std::vector<BYTE> UserOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> tokenUser(size);
    std::vector<BYTE> sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, tokenUser.data(), size, &size)) {
        // Copied out: TOKEN_USER points into its own buffer.
        const PSID user = reinterpret_cast<const TOKEN_USER*>(tokenUser.data())->User.Sid;
        sid.resize(GetLengthSid(user));
        if (!CopySid(static_cast<DWORD>(sid.size()), sid.data(), user))
            sid.clear();
    }
    CloseHandle(token);
    return sid;
}

// Whether the process runs as the user whose TOKEN_USER is `ours`.
bool RunsAs(DWORD processId, std::vector<BYTE>& ours)
{
    // Windows lets the limited right read a token; Wine asks for the full one.
    for (const DWORD access : {PROCESS_QUERY_LIMITED_INFORMATION, PROCESS_QUERY_INFORMATION}) {
        HANDLE process = OpenProcess(access, FALSE, processId);
        if (process == nullptr)
            continue;
        std::vector<BYTE> theirs = UserOf(process);
        CloseHandle(process);
        if (!theirs.empty())
            return EqualSid(theirs.data(), ours.data()) != 0;
    }
    return false;
}

struct Candidates {
    const wchar_t* windowClass;
    std::vector<std::pair<HWND, DWORD>> found;   // the window and its process
};

BOOL CALLBACK Collect(HWND window, LPARAM data)
{
    auto* candidates = reinterpret_cast<Candidates*>(data);
    wchar_t name[64] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && GetClassNameW(window, name, 64) > 0 &&
        std::wcscmp(name, candidates->windowClass) == 0 && GetPropW(window, kHandOffProperty) != nullptr)
        candidates->found.emplace_back(window, process);
    return TRUE;
}

} // namespace

HandOff::~HandOff()
{
    if (mutex_ != nullptr)
        CloseHandle(mutex_);
}

HandOff::HandOff(HandOff&& other) noexcept : handed(other.handed), mutex_(std::exchange(other.mutex_, nullptr)) {}

HandOff& HandOff::operator=(HandOff&& other) noexcept
{
    HandOff old(std::move(*this));
    handed = other.handed;
    mutex_ = std::exchange(other.mutex_, nullptr);
    return *this;
}

HandOff StartHandOff(const std::vector<fs::path>& paths, const wchar_t* windowClass)
{
    std::vector<BYTE> ours = UserOf(GetCurrentProcess());
    wchar_t* sid = nullptr;
    if (ours.empty() || !ConvertSidToStringSidW(ours.data(), &sid))
        return HandOff();
    const std::wstring name = L"Local\\komdrop-" + std::wstring(sid);
    LocalFree(sid);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr)
        return HandOff();   // of another user: no window listens for this one
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return HandOff(mutex);
    CloseHandle(mutex);

    HandOff handOff;
    const std::optional<HandOffText> message = HandOffMessageFor(paths);
    if (!message)
        return handOff;
    COPYDATASTRUCT data{};
    data.dwData = kHandOffData;
    data.cbData = static_cast<DWORD>(message->size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(message->data());
    Candidates candidates{windowClass, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&candidates));
    for (const auto& [window, process] : candidates.found) {
        if (!RunsAs(process, ours))
            continue;
        // The window may take the foreground when it takes the paths.
        AllowSetForegroundWindow(process);
        DWORD_PTR answer = FALSE;
        if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                kAnswerMilliseconds, &answer) != 0 &&
            answer == TRUE) {
            handOff.handed = true;
            break;
        }
    }
    return handOff;
}

std::optional<std::vector<fs::path>> HandedPaths(const COPYDATASTRUCT& data)
{
    if (data.dwData != kHandOffData || data.cbData % sizeof(wchar_t) != 0 ||
        data.cbData / sizeof(wchar_t) > kHandOffMostUnits || (data.cbData > 0 && data.lpData == nullptr))
        return std::nullopt;
    // Copied whole first: the sender's memory is only lent, and may be unaligned.
    HandOffText units(data.cbData / sizeof(wchar_t), L'\0');
    if (data.cbData > 0)
        std::memcpy(units.data(), data.lpData, data.cbData);
    HandOffMessage message = ReadHandOffMessage(units);
    if (message.fault != HandOffFault::None)
        return std::nullopt;
    return std::move(message.paths);
}

} // namespace kom::ui::win32
