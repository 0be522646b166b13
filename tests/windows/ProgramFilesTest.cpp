// komdrop.exe and kom.exe as files and as a process: version information,
// manifest and icons in their resources; komdrop.exe starts with its window
// and ends when the window is closed.
#include "WindowsTestSupport.h"

#include "platform/Language.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "support/TestFiles.h"
#include "ui/Messages.h"
#include "ui/StartArguments.h"
#include "ui/win32/ShellRegistration.h"

#include <gtest/gtest.h>

#include <winioctl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kom::test {
namespace {

namespace fs = std::filesystem;

// What each program file says of itself.
const std::wstring kKomdropDescription = L"Vantoria.Kom\u6570\u636E\u6587\u4EF6\u89E3\u5305\u6253\u5305\u5DE5\u5177";
// "kom: KOM 存档命令行工具（解包、打包、更新、检查）"
const std::wstring kKomDescription = L"kom: KOM \u5B58\u6863\u547D\u4EE4\u884C\u5DE5\u5177\uFF08\u89E3\u5305\u3001"
                                     L"\u6253\u5305\u3001\u66F4\u65B0\u3001\u68C0\u67E5\uFF09";

struct VersionInfo {
    DWORD fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    std::wstring description, product, company, copyright;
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
    auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) && value != nullptr)
            return std::wstring(value);
        return std::wstring();
    };
    info.description = text(L"FileDescription");
    info.product = text(L"ProductName");
    info.company = text(L"CompanyName");
    info.copyright = text(L"LegalCopyright");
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

// The program icon of both programs: 16, 32, 48 and 256 pixels, 32 bits
// per pixel, so that Explorer shows each size without scaling.
const std::vector<std::pair<int, int>> kProgramIcon = {{16, 32}, {32, 32}, {48, 32}, {256, 32}};

void ExpectProgramFile(const fs::path& program, const std::wstring& description)
{
    SCOPED_TRACE(program.string());
    const VersionInfo info = ReadVersionInfo(program);
    EXPECT_EQ(info.fileMS, 0x00010000u);
    EXPECT_EQ(info.fileLS, 0u);
    EXPECT_EQ(info.productMS, 0x00010000u);
    EXPECT_EQ(info.productLS, 0u);
    EXPECT_EQ(info.description, description);
    EXPECT_EQ(info.product, L"kom");
    EXPECT_EQ(info.company, L"The kom authors");
    EXPECT_EQ(info.copyright, L"Copyright (c) 2026 The kom authors. MIT License.");

    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const std::string manifest = ResourceOf(module, MAKEINTRESOURCEW(24) /* RT_MANIFEST */, 1);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    // The program file's icon is the first group.
    EXPECT_EQ(IconGroup(module, 1), kProgramIcon);
    FreeLibrary(module);
}

TEST(ProgramFilesTest, KomdropCarriesVersionManifestAndBothIcons)
{
    const fs::path komdrop = HostPath(KOMDROP_EXE);
    ExpectProgramFile(komdrop, kKomdropDescription);

    HMODULE module = LoadLibraryExW(komdrop.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    // After the program file's icon, the window's: 128 x 128, 32 bits per pixel.
    EXPECT_EQ(IconGroup(module, 2), (std::vector<std::pair<int, int>>{{128, 32}}));
    FreeLibrary(module);
}

TEST(ProgramFilesTest, KomCarriesTheSameVersionManifestAndIconWithItsOwnDescription)
{
    ExpectProgramFile(HostPath(KOM_EXE), kKomDescription);
}

// komdrop.exe started with the given arguments, and its window once shown.
class RunningKomdrop {
public:
    // `withWindow`: waits for the window (form); without, only starts.
    explicit RunningKomdrop(const std::vector<fs::path>& arguments = {}, bool withWindow = true,
                            const fs::path& program = HostPath(KOMDROP_EXE))
    {
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        for (const fs::path& argument : arguments)
            commandLine += L" \"" + argument.wstring() + L"\"";
        Start(commandLine, withWindow);
    }
    // Started with a whole command line, as the shell starts a verb's.
    static RunningKomdrop WithCommandLine(std::wstring commandLine)
    {
        return RunningKomdrop(WholeCommandLine{}, std::move(commandLine));
    }
    ~RunningKomdrop()
    {
        if (process_.hProcess == nullptr)
            return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hProcess);
    }
    RunningKomdrop(const RunningKomdrop&) = delete;
    RunningKomdrop& operator=(const RunningKomdrop&) = delete;

    // A visible window of the program, of the class and (if given) caption,
    // waited for; null when none shows within a minute or the program ended.
    HWND WindowOfClass(const wchar_t* className, const wchar_t* caption) const
    {
        FoundWindow found{process_.dwProcessId, className, caption};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (found.window == nullptr && std::chrono::steady_clock::now() < deadline &&
               WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&found));
            if (found.window == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return found.window;
    }

    // Whether the program has a window of this class now, shown or not.
    bool HasWindowOfClass(const wchar_t* className) const
    {
        FoundWindow found{process_.dwProcessId, className, nullptr, nullptr, false};
        EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&found));
        return found.window != nullptr;
    }

    // A message box of the program with this caption.
    HWND Box(const wchar_t* caption) const { return WindowOfClass(L"#32770", caption); }

    bool Shows(int control) const
    {
        HWND child = GetDlgItem(form, control);
        return child != nullptr && IsWindowVisible(child);
    }

    // Waits for `done`, a minute at most, while the program runs.
    bool WaitUntil(const std::function<bool()>& done) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Waits for the program to end; its exit code, or 99 when it did not.
    DWORD Ended() const
    {
        if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0)
            return 99;
        DWORD exitCode = 99;
        GetExitCodeProcess(process_.hProcess, &exitCode);
        return exitCode;
    }

    DWORD CloseAndWait() const
    {
        PostMessageW(form, WM_CLOSE, 0, 0);
        return Ended();
    }

    HWND form = nullptr;

private:
    struct WholeCommandLine {};
    RunningKomdrop(WholeCommandLine, std::wstring commandLine) { Start(std::move(commandLine), true); }

    void Start(std::wstring commandLine, bool withWindow)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_))
            return;
        CloseHandle(process_.hThread);
        if (withWindow)
            form = WindowOfClass(L"TfrmMain", nullptr);
    }

    struct FoundWindow {
        DWORD process;
        const wchar_t* className;
        const wchar_t* caption;
        HWND window = nullptr;
        bool visibleOnly = true;
    };

    static BOOL CALLBACK FindWindowOf(HWND window, LPARAM data)
    {
        auto* found = reinterpret_cast<FoundWindow*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[32] = {};
        GetClassNameW(window, className, 32);
        if (process == found->process && std::wcscmp(className, found->className) == 0 &&
            (!found->visibleOnly || IsWindowVisible(window)) &&
            (found->caption == nullptr || WindowText(window) == found->caption)) {
            found->window = window;
            return FALSE;
        }
        return TRUE;
    }

    PROCESS_INFORMATION process_{};
};

// The text of a message box (its static text control).
std::wstring BoxText(HWND box)
{
    return WindowText(GetDlgItem(box, 0xFFFF));
}

const wchar_t* const kNoticeCaption = L"\u63D0\u793A";

TEST(KomdropProgramTest, StartsWithItsWindowAndEndsWhenItIsClosed)
{
    RunningKomdrop komdrop;
    HWND form = komdrop.form;
    ASSERT_NE(form, nullptr) << "komdrop.exe shows no window";

    EXPECT_EQ(WindowText(form), L"Vantoria.kom\u89E3\u5305\u6253\u5305\u5DE5\u5177");
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, 423);
    EXPECT_EQ(client.bottom, 182);
    EXPECT_TRUE(GetWindowLongPtrW(form, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    HWND idle = GetDlgItem(form, 2);
    HWND busy = GetDlgItem(form, 3);
    EXPECT_TRUE(idle != nullptr && IsWindowVisible(idle));
    EXPECT_TRUE(busy != nullptr && !IsWindowVisible(busy));
    EXPECT_FALSE(komdrop.Shows(4)) << "no progress or outcome before any drop";

    EXPECT_EQ(komdrop.CloseAndWait(), 0u) << "komdrop.exe ends with 0 when its window is closed";
}

TEST(KomdropProgramTest, HelpAndVersionShowTheirTextInABoxWithoutTheWindow)
{
    const std::wstring caption = L"Vantoria.kom\u89E3\u5305\u6253\u5305\u5DE5\u5177";
    // The box is the window's: its text is in the window's language.
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    ASSERT_NE(kom::ui::StartHelpText().substr(0, 6), "usage:") << "the zh_CN catalog has no translation of the help";
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {"--help", kom::ui::StartHelpText()}, {"-h", kom::ui::StartHelpText()}, {"--version", kom::ui::VersionText()}};
    for (const auto& [argument, text] : cases) {
        SCOPED_TRACE(argument.string());
        RunningKomdrop komdrop({argument}, false);
        HWND box = komdrop.Box(caption.c_str());
        ASSERT_NE(box, nullptr) << "no message box";
        // MessageBox shows the text with its line ends as they are.
        EXPECT_EQ(BoxText(box), WideFromUtf8(text));
        EXPECT_FALSE(komdrop.HasWindowOfClass(L"TfrmMain")) << "the window was made";
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(komdrop.Ended(), 0u);
    }
}

void MakeFolder(const fs::path& folder)
{
    fs::create_directories(folder);
    WriteFile(folder / PathFromUtf8("角色 立绘.txt"), "text\n");
    WriteFile(folder / "data.bin", SampleBytes(70000, 3));
}

TEST(KomdropProgramTest, StartedWithOnePathHandlesItAsADrop)
{
    ScratchFolder scratch;
    // A folder whose path holds spaces and Chinese characters: packed.
    const fs::path folder = scratch / PathFromUtf8("资源 包 (one)");
    MakeFolder(folder);
    {
        RunningKomdrop komdrop({folder});
        ASSERT_NE(komdrop.form, nullptr);
        ASSERT_TRUE(komdrop.WaitUntil([&] { return fs::exists(scratch / PathFromUtf8("资源 包 (one).Kom")); }));
        ASSERT_TRUE(komdrop.WaitUntil([&] { return komdrop.Shows(2) && komdrop.Shows(4); }))
            << "idle, with the outcome";
        EXPECT_EQ(WindowText(GetDlgItem(komdrop.form, 4)),
                  L"\u5DF2\u6253\u5305 2 \u4E2A\u6587\u4EF6 \u2192 \u8D44\u6E90 \u5305 (one).Kom");
        EXPECT_EQ(komdrop.CloseAndWait(), 0u);
    }

    // An archive named in capitals: unpacked beside it.
    fs::rename(scratch / PathFromUtf8("资源 包 (one).Kom"), scratch / PathFromUtf8("存档 two.KOM"));
    {
        RunningKomdrop komdrop({scratch / PathFromUtf8("存档 two.KOM")});
        ASSERT_NE(komdrop.form, nullptr);
        const fs::path unpacked = scratch / PathFromUtf8("存档 two");
        ASSERT_TRUE(komdrop.WaitUntil([&] { return komdrop.Shows(4) && komdrop.Shows(2); }));
        ASSERT_EQ(FolderNames(unpacked), FolderNames(folder));
        EXPECT_EQ(ReadFile(unpacked / "data.bin"), ReadFile(folder / "data.bin"));
        EXPECT_EQ(komdrop.CloseAndWait(), 0u);
    }
}

TEST(KomdropProgramTest, StartedWithTwoPathsWorksThemInTurnAndSumsThemUp)
{
    ScratchFolder scratch;
    MakeFolder(scratch / "a");
    MakeFolder(scratch / "b");
    RunningKomdrop komdrop({scratch / "a", scratch / "b"});
    ASSERT_NE(komdrop.form, nullptr);
    HWND box = komdrop.Box(kNoticeCaption);
    ASSERT_NE(box, nullptr) << "no summary";
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    EXPECT_EQ(BoxText(box), WideFromUtf8(kom::ui::SeriesLead(2) + "\n" + kom::ui::OutcomeLead({kom::ui::OperationKind::Pack, 2}) +
                                         "a.Kom\n" + kom::ui::OutcomeLead({kom::ui::OperationKind::Pack, 2}) + "b.Kom\n" +
                                         kom::ui::SeriesTotal(2, 0)));
    EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"a", "a.Kom", "b", "b.Kom"})) << "both were packed";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(komdrop.WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_TRUE(komdrop.Shows(2));
    EXPECT_EQ(komdrop.CloseAndWait(), 0u);
}

// A file of `size` zero bytes that takes no room: its end is set, nothing is
// written.
void MakeSparseFile(const fs::path& path, std::int64_t size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
}

TEST(KomdropProgramTest, ClosingDuringALongPackAsksAndYesStopsItCleanly)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / PathFromUtf8("大 资源");
    fs::create_directory(folder);
    // Gigabytes to read and compress: the pack runs for many seconds.
    for (const char* name : {"zero1.bin", "zero2.bin", "zero3.bin", "zero4.bin"})
        MakeSparseFile(folder / name, 1900ll << 20);
    const fs::path archive = scratch / PathFromUtf8("大 资源.Kom");
    const std::string previous = "the previous archive, kept byte for byte";
    WriteFile(archive, previous);

    RunningKomdrop komdrop({folder});
    ASSERT_NE(komdrop.form, nullptr);
    ASSERT_TRUE(komdrop.WaitUntil([&] { return komdrop.Shows(3); })) << "busy";
    PostMessageW(komdrop.form, WM_CLOSE, 0, 0);
    HWND question = komdrop.Box(kNoticeCaption);
    ASSERT_NE(question, nullptr) << "closing while busy asks";
    EXPECT_EQ(BoxText(question),
              L"\u6B63\u5728\u5904\u7406\uFF0C\u786E\u5B9A\u8981\u53D6\u6D88\u5E76\u9000\u51FA\u5417\uFF1F");
    EXPECT_TRUE(komdrop.Shows(3)) << "still busy while it asks";
    PostMessageW(question, WM_COMMAND, IDOK, 0);   // 是: the question is an OK/Cancel box with its own words

    EXPECT_EQ(komdrop.Ended(), 0u) << "the window closes once the pack has stopped";
    EXPECT_EQ(ReadFile(archive), previous);
    EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"大 资源", "大 资源.Kom"}))
        << "no temporary or partial file";
}

TEST(KomdropProgramTest, ALaterKomdropHandsItsPathsToTheOpenWindowAndEnds)
{
    ScratchFolder scratch;
    MakeFolder(scratch / "a");
    MakeFolder(scratch / "b");
    MakeFolder(scratch / "c");
    const fs::path big = scratch / "big";
    fs::create_directory(big);
    for (const char* name : {"zero1.bin", "zero2.bin"})
        MakeSparseFile(big / name, 1000ll << 20);
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    const std::string packedTwo = kom::ui::OutcomeLead({kom::ui::OperationKind::Pack, 2});

    // Idle: the path is its next job, the window comes to the front, and
    // the later one opens no window.
    RunningKomdrop first;
    ASSERT_NE(first.form, nullptr);
    HWND front = CreateWindowExW(0, L"STATIC", L"komdrop test front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(front, nullptr);
    SetForegroundWindow(front);
    PumpWaiting();
    ASSERT_EQ(GetForegroundWindow(), front);
    {
        RunningKomdrop later({scratch / "a"}, false);
        EXPECT_EQ(later.Ended(), 0u) << "the later komdrop.exe did not end";
    }
    ASSERT_TRUE(first.WaitUntil([&] { return fs::exists(scratch / "a.Kom") && first.Shows(2) && first.Shows(4); }));
    EXPECT_EQ(WindowText(GetDlgItem(first.form, 4)), WideFromUtf8(packedTwo + "a.Kom"));
    EXPECT_EQ(GetForegroundWindow(), first.form) << "the window did not come to the front";
    DestroyWindow(front);

    // Busy: the paths of two later ones join the pack and are worked after
    // it, in one summary. The question on closing holds the pack's commit
    // until it is answered, so the pack cannot end before both are handed.
    {
        RunningKomdrop packing({big}, false);
        EXPECT_EQ(packing.Ended(), 0u);
    }
    ASSERT_TRUE(first.WaitUntil([&] { return first.Shows(3); })) << "busy";
    PostMessageW(first.form, WM_CLOSE, 0, 0);
    HWND question = first.Box(kNoticeCaption);
    ASSERT_NE(question, nullptr) << "closing while busy asks";
    for (const char* name : {"b", "c"}) {
        RunningKomdrop later({scratch / name}, false);
        EXPECT_EQ(later.Ended(), 0u) << name;
    }
    EXPECT_FALSE(fs::exists(scratch / "b.Kom")) << "worked before the pack that runs";
    PostMessageW(question, WM_COMMAND, IDCANCEL, 0);   // 否: the pack goes on
    ASSERT_TRUE(first.WaitUntil([&] { return !IsWindow(question); }));
    HWND box = first.Box(kNoticeCaption);
    ASSERT_NE(box, nullptr) << "no summary";
    EXPECT_EQ(BoxText(box), WideFromUtf8(kom::ui::SeriesLead(3) + "\n" + packedTwo + "big.Kom\n" + packedTwo +
                                         "b.Kom\n" + packedTwo + "c.Kom\n" + kom::ui::SeriesTotal(3, 0)));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(first.WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_EQ(first.CloseAndWait(), 0u);
}

// ---- komdrop.exe --register and --unregister ----

const std::wstring kClassesKey = L"Software\\Classes\\";
const wchar_t* const kProgramCaption = L"Vantoria.kom\u89E3\u5305\u6253\u5305\u5DE5\u5177";

// A program of the system (reg.exe, regedit.exe) run to its end; what it
// wrote to its standard output and error.
std::string RunSystemProgram(std::wstring commandLine)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "<no pipe>";
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    std::string output = started ? "" : "<not started>";
    char buffer[4096];
    DWORD got = 0;
    while (started && ::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return output;
}

// HKEY_CURRENT_USER\Software\Classes as regedit exports it.
std::string ExportedClasses(const fs::path& file)
{
    fs::remove(file);
    RunSystemProgram(L"regedit.exe /E \"" + file.wstring() + L"\" \"HKEY_CURRENT_USER\\Software\\Classes\"");
    return fs::exists(file) ? ReadFile(file) : "<not exported>";
}

// A text value under HKEY_CURRENT_USER\Software\Classes ("" the default).
std::wstring ClassesValue(const std::wstring& key, const std::wstring& name = L"")
{
    std::vector<wchar_t> buffer(8192);
    auto bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, (kClassesKey + key).c_str(), name.empty() ? nullptr : name.c_str(),
                     RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) != ERROR_SUCCESS)
        return L"<none>";
    return buffer.data();
}

const std::wstring kOtherType = L"Other.Archive";

// Leaves the user's classes without komdrop's keys and without the other
// program's type of these tests, before and after (also when one fails).
struct RegistrationCleanup {
    RegistrationCleanup() { Clean(); }
    ~RegistrationCleanup() { Clean(); }
    RegistrationCleanup(const RegistrationCleanup&) = delete;
    RegistrationCleanup& operator=(const RegistrationCleanup&) = delete;
    static void Clean()
    {
        kom::ui::win32::UnregisterShell();
        if (ClassesValue(L".kom") == kOtherType)
            RegDeleteTreeW(HKEY_CURRENT_USER, (kClassesKey + L".kom").c_str());
    }
};

// komdrop.exe started from `program` with --register or --unregister: the
// text of its one box, dismissed; the program then ends with 0.
std::wstring Registration(const fs::path& program, const char* option)
{
    RunningKomdrop komdrop({option}, false, program);
    HWND box = komdrop.Box(kProgramCaption);
    if (box == nullptr)
        return L"<no box>";
    const std::wstring text = BoxText(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(komdrop.Ended(), 0u) << option;
    return text;
}

// The command of a verb with the item's path where the shell puts it.
std::wstring VerbStartedOn(const std::wstring& commandKey, const fs::path& item)
{
    std::wstring line = ClassesValue(commandKey);
    const auto at = line.find(L"%1");
    if (at != std::wstring::npos)
        line.replace(at, 2, item.wstring());
    return line;
}

TEST(KomdropRegistrationTest, RegistersForTheUserItsVerbsWorkAndUnregisterLeavesTheClassesAsTheyWere)
{
    ScratchFolder scratch;
    RegistrationCleanup cleanup;
    // The program in a folder whose path holds spaces and Chinese and is
    // long: near MAX_PATH, beyond which no program file can be started.
    fs::path folder = scratch / PathFromUtf8("程序 目录 (komdrop)");
    while (folder.wstring().size() < 200)
        folder /= PathFromUtf8("很长的 文件夹 long folder");
    fs::create_directories(folder);
    const fs::path program = folder / "komdrop.exe";
    fs::copy_file(HostPath(KOMDROP_EXE), program);
    // Every Windows has the user's classes key; a fresh Wine prefix may not
    // have it yet.
    HKEY classes = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_READ, nullptr, &classes,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(classes);
    const std::string before = ExportedClasses(scratch / "before.reg");

    const std::wstring registered = Registration(program, "--register");
    EXPECT_NE(registered.find(program.wstring()), std::wstring::npos) << "the box names the program";
    EXPECT_NE(registered.find(L"--unregister"), std::wstring::npos) << "and says how to undo it";

    // Each key, found by reg.exe, with the program's quoted path and the
    // item's after "--"; .kom in any letter case is the one type.
    const std::wstring command = L"\"" + program.wstring() + L"\" -- \"%1\"";
    for (const wchar_t* extension : {L".kom", L".Kom", L".KOM"}) {
        const std::string said =
            RunSystemProgram(L"reg.exe query \"HKCU\\Software\\Classes\\" + std::wstring(extension) + L"\" /ve");
        EXPECT_NE(said.find("komdrop.kom"), std::string::npos) << said;
    }
    const std::wstring unpackVerb = L"SystemFileAssociations\\.kom\\shell\\komdrop.unpack";
    const std::vector<std::wstring> commandKeys = {unpackVerb + L"\\command",
                                                   L"Directory\\shell\\komdrop.pack\\command"};
    for (const std::wstring& key : commandKeys) {
        const std::string said = RunSystemProgram(L"reg.exe query \"HKCU\\Software\\Classes\\" + key + L"\" /ve");
        EXPECT_NE(said.find("komdrop.exe\" -- \"%1\""), std::string::npos) << said;
        EXPECT_EQ(ClassesValue(key), command) << Utf8FromPath(fs::path(key));
    }
    EXPECT_EQ(ClassesValue(unpackVerb), L"\u89E3\u5305\u5230\u6B64\u5904");
    EXPECT_EQ(ClassesValue(L"komdrop.kom\\shell\\komdrop.unpack"), L"<none>") << "the verb is shown whoever owns .kom";
    // A double click opens the archive in the browser beside komdrop.exe.
    const std::wstring openKey = L"komdrop.kom\\shell\\open\\command";
    EXPECT_EQ(ClassesValue(openKey), L"\"" + (folder / "komview.exe").wstring() + L"\" -- \"%1\"");
    EXPECT_EQ(ClassesValue(L"Directory\\shell\\komdrop.pack"), L"\u6253\u5305\u4E3A .Kom");
    EXPECT_EQ(ClassesValue(L"komdrop.kom\\DefaultIcon"), L"\"" + program.wstring() + L"\",0");
    EXPECT_EQ(ClassesValue(L"komdrop.kom\\shell"), L"open");

    // Started as the shell starts them: on a folder it packs, on an archive
    // it unpacks.
    const fs::path source = scratch / PathFromUtf8("资源 包 (one)");
    MakeFolder(source);
    {
        RunningKomdrop komdrop =
            RunningKomdrop::WithCommandLine(VerbStartedOn(L"Directory\\shell\\komdrop.pack\\command", source));
        ASSERT_NE(komdrop.form, nullptr);
        ASSERT_TRUE(komdrop.WaitUntil([&] { return komdrop.Shows(2) && komdrop.Shows(4); })) << "idle, with the outcome";
        EXPECT_TRUE(fs::exists(scratch / PathFromUtf8("资源 包 (one).Kom")));
        EXPECT_EQ(komdrop.CloseAndWait(), 0u);
    }
    const fs::path archive = scratch / PathFromUtf8("存档 two.KOM");
    fs::rename(scratch / PathFromUtf8("资源 包 (one).Kom"), archive);
    {
        RunningKomdrop komdrop =
            RunningKomdrop::WithCommandLine(VerbStartedOn(unpackVerb + L"\\command", archive));
        ASSERT_NE(komdrop.form, nullptr);
        ASSERT_TRUE(komdrop.WaitUntil([&] { return komdrop.Shows(2) && komdrop.Shows(4); }));
        EXPECT_EQ(FolderNames(scratch / PathFromUtf8("存档 two")), FolderNames(source));
        EXPECT_EQ(komdrop.CloseAndWait(), 0u);
    }

    // Moved and registered again: every command follows the program.
    fs::create_directory(scratch / PathFromUtf8("新 位置"));
    const fs::path moved = scratch / PathFromUtf8("新 位置") / "komdrop.exe";
    fs::rename(program, moved);
    Registration(moved, "--register");
    for (const std::wstring& key : commandKeys)
        EXPECT_EQ(ClassesValue(key), L"\"" + moved.wstring() + L"\" -- \"%1\"") << Utf8FromPath(fs::path(key));
    EXPECT_EQ(ClassesValue(openKey), L"\"" + (moved.parent_path() / "komview.exe").wstring() + L"\" -- \"%1\"");

    const std::wstring unregistered = Registration(moved, "--unregister");
    EXPECT_EQ(unregistered.find(kOtherType), std::wstring::npos) << "no other program's type to speak of";
    EXPECT_EQ(ExportedClasses(scratch / "after.reg"), before) << "--unregister leaves the classes as they were";

    // A .kom type that another program set is left, and each box says so.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (kClassesKey + L".kom").c_str(), nullptr, REG_SZ,
                              kOtherType.c_str(), static_cast<DWORD>((kOtherType.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const std::string foreignBefore = ExportedClasses(scratch / "foreign-before.reg");
    EXPECT_NE(Registration(moved, "--register").find(kOtherType), std::wstring::npos);
    EXPECT_EQ(ClassesValue(L".kom"), kOtherType);
    EXPECT_EQ(ClassesValue(L".kom\\OpenWithProgids", L"komdrop.kom"), L"") << "offered in Open with";
    EXPECT_EQ(ClassesValue(unpackVerb + L"\\command"), L"\"" + moved.wstring() + L"\" -- \"%1\"");
    EXPECT_NE(Registration(moved, "--unregister").find(kOtherType), std::wstring::npos);
    EXPECT_EQ(ClassesValue(L".kom"), kOtherType);
    EXPECT_EQ(ExportedClasses(scratch / "foreign-after.reg"), foreignBefore);
}

// The machine's classes (HKEY_LOCAL_MACHINE\Software\Classes) of the test's
// own prefix, which the shell reads after the user's.
struct MachineType {
    explicit MachineType(const std::wstring& type)
    {
        ok = RegSetKeyValueW(HKEY_LOCAL_MACHINE, (kClassesKey + L".kom").c_str(), nullptr, REG_SZ, type.c_str(),
                             static_cast<DWORD>((type.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~MachineType() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kClassesKey + L".kom").c_str()); }
    MachineType(const MachineType&) = delete;
    MachineType& operator=(const MachineType&) = delete;
    bool ok = false;
};

// With .kom another program's type for the whole machine, the user's .kom
// is left unwritten (it would win for this user), and one an earlier
// komdrop wrote is taken back; the unpack verb is there all the same, and
// the box says only what was done.
TEST(KomdropRegistrationTest, AMachinesTypeOfAnotherProgramIsLeftAndTheVerbsStillShow)
{
    ScratchFolder scratch;
    RegistrationCleanup cleanup;
    const fs::path program = scratch / "komdrop.exe";
    fs::copy_file(HostPath(KOMDROP_EXE), program);
    const MachineType machine(kOtherType);
    ASSERT_TRUE(machine.ok) << "HKEY_LOCAL_MACHINE cannot be written in this prefix";
    const std::wstring unpackCommand = L"SystemFileAssociations\\.kom\\shell\\komdrop.unpack\\command";
    const std::wstring doubleClick = L"\u53CC\u51FB\u5373\u89E3\u5305";   // 双击即解包
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier komdrop's .kom" : "no .kom of the user's");
        if (earlier)
            ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (kClassesKey + L".kom").c_str(), nullptr, REG_SZ,
                                      L"komdrop.kom", static_cast<DWORD>(sizeof L"komdrop.kom")),
                      ERROR_SUCCESS);
        const std::wstring said = Registration(program, "--register");
        EXPECT_NE(said.find(kOtherType), std::wstring::npos) << "the box names the other program's type";
        EXPECT_EQ(said.find(doubleClick), std::wstring::npos) << "no promise of a double click";
        EXPECT_EQ(ClassesValue(L".kom"), L"<none>") << "the user's .kom would hide the machine's";
        EXPECT_EQ(ClassesValue(L".kom\\OpenWithProgids", L"komdrop.kom"), L"") << "offered in Open with";
        EXPECT_EQ(ClassesValue(unpackCommand), L"\"" + program.wstring() + L"\" -- \"%1\"");
        Registration(program, "--unregister");
        EXPECT_EQ(ClassesValue(unpackCommand), L"<none>");
    }
}

// ---- the language of komdrop.exe's boxes ----

// Whatever the locale it runs in (tools/windows/test.sh: C.UTF-8), the
// reason inside a failure box is the zh_CN catalog's.
// This process's environment with kom.exe's language set to English
// (another test here may have spoken the window's Chinese), as a block for
// CreateProcessW.
std::wstring EnglishEnvironment()
{
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* at = strings; at != nullptr && *at != L'\0'; at += std::wcslen(at) + 1) {
        const std::wstring_view entry(at);
        if (entry.starts_with(L"LANGUAGE=") || entry.starts_with(L"LC_ALL=") || entry.starts_with(L"LC_MESSAGES="))
            continue;
        block.append(entry);
        block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const wchar_t* setting : {L"LANGUAGE=C", L"LC_ALL=C"}) {
        block.append(setting);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// kom.exe run to its end in folder, in English, with what it printed on
// standard output and standard error together.
struct KomRun {
    DWORD exitCode = 99;
    std::string output;
};
KomRun RunKom(const std::wstring& arguments, const fs::path& folder)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    KomRun run;
    if (!CreatePipe(&read, &write, &inherit, 0))
        return run;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring commandLine = L"\"" + HostPath(KOM_EXE).wstring() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    std::wstring environment = EnglishEnvironment();
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                        folder.wstring().c_str(), &startup, &process) != 0;
    CloseHandle(write);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0)
            run.output.append(buffer, got);
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read);
    return run;
}

// An archive another program holds open as a game does (reading, sharing
// reads only: no FILE_SHARE_DELETE) cannot be replaced; every command that
// would replace it says so before any work and changes nothing, and so does
// the window. Released, the same commands work.
TEST(KomProgramTest, AnArchiveAnotherProgramHoldsIsRefusedBeforeAnyWork)
{
    ScratchFolder scratch;
    MakeFolder(scratch / "held big");
    const fs::path archive = scratch / "held big.Kom";
    ASSERT_EQ(RunKom(L"pack -q \"held big\"", scratch.path()).exitCode, 0u);
    WriteFile(scratch / "new.txt", "new");
    const std::string before = ReadFile(archive);
    const std::string said = "kom: held big.Kom: another program has it open (close the game first); nothing changed\n";
    {
        HANDLE held = CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        for (const wchar_t* command : {L"pack \"held big\"", L"pack -o \"held big.Kom\" \"held big\"",
                                       L"update \"held big.Kom\"", L"add \"held big.Kom\" new.txt",
                                       L"delete \"held big.Kom\" data.bin", L"rename \"held big.Kom\" data.bin d.bin"}) {
            SCOPED_TRACE(Utf8FromPath(fs::path(command)));
            const KomRun run = RunKom(command, scratch.path());
            EXPECT_EQ(run.exitCode, 1u);
            std::string output = run.output;
            std::erase(output, '\r');   // the console's line ends
            EXPECT_EQ(output, said);
            EXPECT_TRUE(ReadFile(archive) == before) << "the archive changed";
            EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"held big", "held big.Kom", "new.txt"}))
                << "no temporary file";
        }
        // The window: the question's count already looks, and the box says it.
        {
            RunningKomdrop komdrop({scratch / "held big"});
            ASSERT_NE(komdrop.form, nullptr);
            HWND box = komdrop.Box(kProgramCaption);
            ASSERT_NE(box, nullptr) << "no failure box";
            kom::SpeakLanguage(kom::ui::kWindowLanguage);
            const std::string reason = _("another program has it open (close the game first); nothing changed");
            EXPECT_NE(reason, "another program has it open (close the game first); nothing changed")
                << "the zh_CN catalog has no translation";
            const auto unbroken = [](std::wstring text) {
                std::erase_if(text, [](wchar_t c) { return c == L'\n' || c == L' '; });
                return text;
            };
            EXPECT_EQ(unbroken(BoxText(box)),
                      unbroken(WideFromUtf8("打包失败\n" + Utf8FromPath(scratch / "held big.Kom") + ": " + reason)));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            EXPECT_EQ(komdrop.CloseAndWait(), 0u);
        }
        EXPECT_TRUE(ReadFile(archive) == before) << "the archive changed";
        CloseHandle(held);
    }
    // Released: the same command works.
    const KomRun run = RunKom(L"add -q \"held big.Kom\" new.txt", scratch.path());
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(ReadFile(archive) != before) << "new.txt was not added";
}

TEST(KomdropProgramTest, TheReasonInAFailureBoxComesFromTheChineseCatalog)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "data";
    MakeFolder(folder);
    const fs::path archive = scratch / "data.Kom";
    {
        RunningKomdrop komdrop({folder});
        ASSERT_NE(komdrop.form, nullptr);
        ASSERT_TRUE(komdrop.WaitUntil([&] { return fs::exists(archive) && komdrop.Shows(4); }));
        EXPECT_EQ(komdrop.CloseAndWait(), 0u);
    }
    ASSERT_TRUE(SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        RunningKomdrop komdrop({folder});
        ASSERT_NE(komdrop.form, nullptr);
        HWND box = komdrop.Box(kProgramCaption);
        ASSERT_NE(box, nullptr) << "no failure box";
        // What the catalog says, as the window reads it (build-windows/locale).
        kom::SpeakLanguage(kom::ui::kWindowLanguage);
        const std::string reason = _("the archive is read-only; nothing changed");
        EXPECT_NE(reason, "the archive is read-only; nothing changed") << "the zh_CN catalog has no translation";
        // The box breaks long lines where they fit (WrapLines): compared
        // without its breaks and spaces.
        const auto unbroken = [](std::wstring text) {
            std::erase_if(text, [](wchar_t c) { return c == L'\n' || c == L' '; });
            return text;
        };
        EXPECT_EQ(unbroken(BoxText(box)), unbroken(WideFromUtf8("打包失败\n" + Utf8FromPath(archive) + ": " + reason)));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(komdrop.CloseAndWait(), 0u);
    }
    SetFileAttributesW(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
} // namespace kom::test
