// komdrop.exe and kom.exe as files and as a process: version information,
// manifest and icons in their resources; komdrop.exe starts with its window
// and ends when the window is closed.
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kom::test {
namespace {

namespace fs = std::filesystem;

const std::wstring kDescription = L"Vantoria.Kom\u6570\u636E\u6587\u4EF6\u89E3\u5305\u6253\u5305\u5DE5\u5177";

struct VersionInfo {
    DWORD fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    std::wstring description;
};

VersionInfo ReadVersionInfo(const fs::path& program)
{
    VersionInfo info;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0)
        return info;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(program.c_str(), 0, size, block.data()))
        return info;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
        info.fileMS = fixed->dwFileVersionMS;
        info.fileLS = fixed->dwFileVersionLS;
        info.productMS = fixed->dwProductVersionMS;
        info.productLS = fixed->dwProductVersionLS;
    }
    wchar_t* text = nullptr;
    if (VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\FileDescription", reinterpret_cast<void**>(&text),
                       &length) &&
        text != nullptr)
        info.description = text;
    return info;
}

// A resource of a program file, loaded as data.
std::string ResourceOf(HMODULE module, const wchar_t* type, int id)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr)
        return {};
    const void* bytes = LockResource(LoadResource(module, found));
    return std::string(static_cast<const char*>(bytes), SizeofResource(module, found));
}

// Width and bits per pixel of each image of an icon group.
std::vector<std::pair<int, int>> IconGroup(HMODULE module, int id)
{
    const std::string group = ResourceOf(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, id);
    std::vector<std::pair<int, int>> images;
    if (group.size() < 6)
        return images;
    auto word = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(group[at]) | static_cast<unsigned char>(group[at + 1]) << 8);
    };
    const int count = word(4);
    for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
        const std::size_t entry = 6 + 14 * static_cast<std::size_t>(i);
        const int width = static_cast<unsigned char>(group[entry]);
        images.emplace_back(width == 0 ? 256 : width, word(entry + 6));
    }
    return images;
}

void ExpectProgramFile(const fs::path& program)
{
    SCOPED_TRACE(program.string());
    const VersionInfo info = ReadVersionInfo(program);
    EXPECT_EQ(info.fileMS, 0x00010000u);
    EXPECT_EQ(info.fileLS, 0u);
    EXPECT_EQ(info.productMS, 0x00010000u);
    EXPECT_EQ(info.productLS, 0u);
    EXPECT_EQ(info.description, kDescription);

    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const std::string manifest = ResourceOf(module, MAKEINTRESOURCEW(24) /* RT_MANIFEST */, 1);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    FreeLibrary(module);
}

TEST(ProgramFilesTest, KomdropCarriesVersionManifestAndBothIcons)
{
    const fs::path komdrop = HostPath(KOMDROP_EXE);
    ExpectProgramFile(komdrop);

    HMODULE module = LoadLibraryExW(komdrop.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    // The program file's icon is the first group: 48 x 48 only; then the
    // window's: 128 x 128; both 32 bits per pixel.
    EXPECT_EQ(IconGroup(module, 1), (std::vector<std::pair<int, int>>{{48, 32}}));
    EXPECT_EQ(IconGroup(module, 2), (std::vector<std::pair<int, int>>{{128, 32}}));
    FreeLibrary(module);
}

TEST(ProgramFilesTest, KomCarriesTheSameVersionAndManifest)
{
    ExpectProgramFile(HostPath(KOM_EXE));
}

struct FoundWindow {
    DWORD process;
    HWND window = nullptr;
};

BOOL CALLBACK FindFormOf(HWND window, LPARAM data)
{
    auto* found = reinterpret_cast<FoundWindow*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (process == found->process && std::wcscmp(className, L"TfrmMain") == 0 && IsWindowVisible(window)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

TEST(KomdropProgramTest, StartsWithItsWindowAndEndsWhenItIsClosed)
{
    const fs::path komdrop = HostPath(KOMDROP_EXE);
    std::wstring commandLine = L"\"" + komdrop.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(komdrop.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    CloseHandle(process.hThread);

    FoundWindow found{process.dwProcessId};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (found.window == nullptr && std::chrono::steady_clock::now() < deadline &&
           WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        EnumWindows(FindFormOf, reinterpret_cast<LPARAM>(&found));
        if (found.window == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(found.window, nullptr) << "komdrop.exe shows no window";

    EXPECT_EQ(WindowText(found.window), L"Vantoria.kom\u89E3\u5305\u6253\u5305\u5DE5\u5177");
    RECT client{};
    GetClientRect(found.window, &client);
    EXPECT_EQ(client.right, 423);
    EXPECT_EQ(client.bottom, 182);
    EXPECT_TRUE(GetWindowLongPtrW(found.window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    HWND idle = GetDlgItem(found.window, 2);
    HWND busy = GetDlgItem(found.window, 3);
    EXPECT_TRUE(idle != nullptr && IsWindowVisible(idle));
    EXPECT_TRUE(busy != nullptr && !IsWindowVisible(busy));

    PostMessageW(found.window, WM_CLOSE, 0, 0);
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 99);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "komdrop.exe goes on after its window is closed";
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hProcess);
}

} // namespace
} // namespace kom::test
