// kom in a console of its own: the console's code page is what it was
// after kom.exe ends, however it ends; a progress line on a console that
// takes no escape sequences is redrawn and cleared with spaces.
#include "WindowsTestSupport.h"

#include "cli/Console.h"
#include "cli/ProgressLine.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kom::test {
namespace {

namespace fs = std::filesystem;

// The console events reach this process too: it outlives them.
BOOL WINAPI OutliveEvent(DWORD)
{
    return TRUE;
}

// A console of the test's own, which the kom.exe it starts shares: no
// other test sees its code page or its screen.
class OwnConsole {
public:
    OwnConsole()
    {
        FreeConsole();
        allocated_ = AllocConsole() != 0;
        SetConsoleCtrlHandler(OutliveEvent, TRUE);
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              OPEN_EXISTING, 0, nullptr);
        keyboard_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                OPEN_EXISTING, 0, nullptr);
    }
    ~OwnConsole()
    {
        if (screen_ != INVALID_HANDLE_VALUE)
            CloseHandle(screen_);
        if (keyboard_ != INVALID_HANDLE_VALUE)
            CloseHandle(keyboard_);
        SetConsoleCtrlHandler(OutliveEvent, FALSE);
        FreeConsole();
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    bool ready() const { return allocated_ && screen_ != INVALID_HANDLE_VALUE && keyboard_ != INVALID_HANDLE_VALUE; }
    HANDLE screen() const { return screen_; }
    HANDLE keyboard() const { return keyboard_; }

    // The characters of the screen's row y, trailing spaces kept.
    std::wstring Row(SHORT y, DWORD width = 100) const
    {
        std::wstring text(width, L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen_, text.data(), width, COORD{0, y}, &read);
        text.resize(read);
        return text;
    }

    COORD Cursor() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(screen_, &info);
        return info.dwCursorPosition;
    }

private:
    bool allocated_ = false;
    HANDLE screen_ = INVALID_HANDLE_VALUE;
    HANDLE keyboard_ = INVALID_HANDLE_VALUE;
};

// kom.exe started by the test, one of its standard handles a pipe that
// only the test reads; ended when the test is done with it.
class KomChild {
public:
    KomChild(const KomChild&) = delete;
    KomChild& operator=(const KomChild&) = delete;

    bool started() const { return started_; }
    bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

    // Waits for the end (a minute at most) and gives the exit status.
    std::optional<DWORD> Ended() const
    {
        if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

protected:
    // handles: fills in the standard handles of startup, given the pipe's
    // end that kom writes.
    KomChild(const std::wstring& arguments, const fs::path& folder, DWORD pipeSize, DWORD creation,
             const std::function<void(STARTUPINFOW&, HANDLE write)>& handles)
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&pipe_, &write, &inherited, pipeSize))
            return;
        SetHandleInformation(pipe_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        handles(startup, write);
        std::wstring commandLine = L"\"" + HostPath(KOM_EXE).wstring() + L"\" " + arguments;
        started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, creation, nullptr,
                                  folder.wstring().c_str(), &startup, &process_) != 0;
        CloseHandle(write);
        if (started_)
            CloseHandle(process_.hThread);
    }
    ~KomChild()
    {
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hProcess);
        }
        if (pipe_)
            CloseHandle(pipe_);
    }

    HANDLE pipe_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// kom.exe started in the test's console: stderr on its screen, stdout
// into a pipe of 4 KiB that only the test reads.
class KomInConsole : public KomChild {
public:
    // keyboard: kom's standard input, or none.
    KomInConsole(const OwnConsole& console, const std::wstring& arguments, const fs::path& folder,
                 HANDLE keyboard = nullptr)
        : KomChild(arguments, folder, 4096, 0, [&](STARTUPINFOW& startup, HANDLE write) {
              startup.hStdInput = keyboard;
              startup.hStdOutput = write;
              startup.hStdError = console.screen();
          })
    {
    }

    // Whether the pipe holds as much as it takes: kom waits on it.
    bool OutputFull() const
    {
        DWORD waiting = 0;
        return PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr) && waiting >= 4096;
    }

    // Reads the pipe to its end, so that kom can finish writing.
    void Drain() const
    {
        char buffer[65536];
        DWORD read = 0;
        while (::ReadFile(pipe_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        }
    }
};

// kom.exe in a console of its own, as Explorer starts it: a new console,
// its keyboard kom's standard input (or the given handle), its standard
// error a pipe that the test reads without joining the console, so that
// kom finds itself alone in it.
class KomInNewConsole : public KomChild {
public:
    KomInNewConsole(const std::wstring& arguments, const fs::path& folder, HANDLE input = nullptr)
        : KomChild(arguments, folder, 0, CREATE_NEW_CONSOLE, [&](STARTUPINFOW& startup, HANDLE write) {
              // The handles left null are the new console's.
              startup.hStdInput = input;
              startup.hStdError = write;
          })
    {
    }

    // What kom writes on stderr, until it has written `until` or ends.
    std::string ErrorsUntil(const std::string& until)
    {
        char buffer[4096];
        DWORD read = 0;
        while (said_.find(until) == std::string::npos && ::ReadFile(pipe_, buffer, sizeof buffer, &read, nullptr) &&
               read > 0)
            said_.append(buffer, read);
        return said_;
    }

    // A key pressed on kom's console: the test joins it for as long as it takes.
    bool PressAKey() const
    {
        FreeConsole();
        if (!AttachConsole(process_.dwProcessId))
            return false;
        const HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        INPUT_RECORD keys[2]{};
        for (INPUT_RECORD& key : keys) {
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.wVirtualKeyCode = 'X';
            key.Event.KeyEvent.uChar.UnicodeChar = L'x';
        }
        keys[0].Event.KeyEvent.bKeyDown = TRUE;
        DWORD written = 0;
        const bool pressed = keyboard != INVALID_HANDLE_VALUE && WriteConsoleInputW(keyboard, keys, 2, &written) &&
                             written == 2;
        if (keyboard != INVALID_HANDLE_VALUE)
            CloseHandle(keyboard);
        FreeConsole();
        return pressed;
    }

private:
    std::string said_;
};

constexpr const char* kPressAKey = "Press a key to close this window.";

// Started from Explorer, alone in its console with the console's keyboard
// for input, kom.exe waits for a key after a usage error (a folder dropped
// on it), and ends once one is pressed; a run that succeeds, and one whose
// input is no keyboard, end at once.
TEST(ConsoleTest, AUsageErrorInAConsoleOfItsOwnWaitsForAKey)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "mod");
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                       OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nothing, INVALID_HANDLE_VALUE);
    struct Case {
        const wchar_t* arguments;
        HANDLE input;          // nullptr: the console's keyboard
        bool waits;
        DWORD status;
    };
    const Case cases[] = {
        {L"mod", nullptr, true, 2},
        {L"--version", nullptr, false, 0},
        {L"mod", nothing, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << fs::path(c.arguments).string() << (c.input ? ", input NUL" : ""));
        KomInNewConsole kom(c.arguments, scratch.path(), c.input);
        ASSERT_TRUE(kom.started());
        const std::string said = kom.ErrorsUntil(kPressAKey);
        EXPECT_EQ(said.find(kPressAKey) != std::string::npos, c.waits) << said;
        if (c.waits) {
            EXPECT_NE(said.find("did you mean kom pack \"mod\"?"), std::string::npos) << said;
            // Its question asked, nothing but a key ends it.
            EXPECT_TRUE(kom.Running());
            EXPECT_TRUE(kom.PressAKey());
        }
        EXPECT_EQ(kom.Ended(), std::optional<DWORD>(c.status));
    }
    CloseHandle(nothing);
}

// A code page that kom never sets, so that finding it again means kom put it back.
constexpr UINT kUsersCodePage = 1252;

// Each case: a command stuck writing a listing or an entry's bytes into a
// full pipe when Ctrl-C comes. list takes no Ctrl-C: the system ends it
// there, and the console handler puts the code page back first. cat
// takes it, stops once its write returns, and main puts it back.
// A folder given where the command belongs, in a console kom.exe shares (a
// Command Prompt): it says what was meant and ends at once, without waiting
// for a key as it does in a console of its own (started from Explorer).
TEST(ConsoleTest, AUsageErrorInASharedConsoleEndsAtOnce)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "mod");
    OwnConsole console;
    ASSERT_TRUE(console.ready());
    KomInConsole shared(console, L"mod", scratch.path(), console.keyboard());
    ASSERT_TRUE(shared.started());
    // Nothing on stdout: kom ends without the test reading it (a kom that
    // waits for a key is ended when the test is).
    ASSERT_EQ(shared.Ended(), std::optional<DWORD>(2u));
    bool said = false;
    for (SHORT y = 0; y < 50 && !said; ++y)
        said = console.Row(y).find(L"did you mean kom pack \"mod\"?") != std::wstring::npos;
    EXPECT_TRUE(said) << "what was meant is on the console";
}

TEST(ConsoleTest, TheCodePageIsPutBackWhenCtrlCEndsACommand)
{
    ScratchFolder scratch;
    std::vector<ArchiveEntry> many;
    ArchiveEntry entry;
    entry.stream = ZlibStream("");
    for (int i = 0; i < 20000; ++i) {
        entry.name = "entry" + std::to_string(i) + ".txt";
        many.push_back(entry);
    }
    WriteFile(scratch / "many.kom", HandMadeArchive(many));
    const std::string big(1 << 20, 'b');
    entry.name = "big.bin";
    entry.stream = ZlibStream(big);
    entry.size = std::to_string(big.size());
    WriteFile(scratch / "big.kom", HandMadeArchive({entry}));

    struct Case {
        const wchar_t* arguments;
        bool drainAfterwards;
    };
    const Case cases[] = {
        {L"list many.kom", false},
        {L"cat big.kom big.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << fs::path(c.arguments).string());
        OwnConsole console;
        ASSERT_TRUE(console.ready());
        ASSERT_TRUE(SetConsoleOutputCP(kUsersCodePage));
        ASSERT_EQ(GetConsoleOutputCP(), kUsersCodePage);
        KomInConsole kom(console, c.arguments, scratch.path());
        ASSERT_TRUE(kom.started());
        ASSERT_TRUE(PumpUntil([&] { return !kom.Running() || (GetConsoleOutputCP() == CP_UTF8 && kom.OutputFull()); }));
        ASSERT_TRUE(kom.Running()) << "kom ended before Ctrl-C";
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        if (c.drainAfterwards)
            kom.Drain();
        ASSERT_TRUE(kom.Ended().has_value());
        EXPECT_EQ(GetConsoleOutputCP(), kUsersCodePage);
    }
}

// stderr of this process on the console's screen for the life of the
// object, as a program's stderr is when it runs in a console.
class StderrOnScreen {
public:
    explicit StderrOnScreen(HANDLE screen) : previous_(GetStdHandle(STD_ERROR_HANDLE))
    {
        std::fflush(stderr);
        saved_ = _dup(2);
        HANDLE own = nullptr;
        DuplicateHandle(GetCurrentProcess(), screen, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS);
        const int file = _open_osfhandle(reinterpret_cast<intptr_t>(own), _O_BINARY);
        _dup2(file, 2);
        _close(file);
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
    }
    ~StderrOnScreen()
    {
        std::fflush(stderr);
        _dup2(saved_, 2);
        _close(saved_);
        SetStdHandle(STD_ERROR_HANDLE, previous_);
    }
    StderrOnScreen(const StderrOnScreen&) = delete;
    StderrOnScreen& operator=(const StderrOnScreen&) = delete;

private:
    HANDLE previous_;
    int saved_ = -1;
};

// Without escape sequences (this process never turns them on) the line
// is drawn from its start again: a shorter line leaves no character of
// the longer one, and the end leaves a blank row with the cursor at its
// start. The row holds no ESC, which the console would show as "←[K".
TEST(ConsoleTest, WithoutEscapesTheProgressLineIsRedrawnAndClearedWithSpaces)
{
    OwnConsole console;
    ASSERT_TRUE(console.ready());
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(console.screen(), &mode));
    ASSERT_TRUE(SetConsoleMode(console.screen(), mode & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    const StderrOnScreen onScreen(console.screen());
    ASSERT_TRUE(cli::StderrIsTerminal());
    ASSERT_FALSE(cli::StderrTakesEscapes());
    const SHORT row = console.Cursor().Y;

    cli::ProgressLine progress("verify x.kom", true);
    progress.Started(10, 10000000);
    // A progress line shows once the work has taken a second, and is
    // redrawn at most five times a second.
    Sleep(1100);
    progress.Advanced(10, 10000000);   // "verify x.kom: 10/10 entries, 10.0/10.0 MB, 9.0 MB/s"
    const std::wstring longer = console.Row(row);
    ASSERT_EQ(longer.rfind(L"verify x.kom: 10/10 entries, 10.0/10.0 MB, ", 0), 0u) << fs::path(longer).string();
    Sleep(250);
    progress.Advanced(1, 0);           // "verify x.kom: 1/10 entries, 0.0/10.0 MB, 0.0 MB/s": 3 columns shorter
    const std::wstring shorter = console.Row(row);
    const std::wstring drawn = L"verify x.kom: 1/10 entries, 0.0/10.0 MB, 0.0 MB/s";
    EXPECT_EQ(shorter.substr(0, drawn.size()), drawn);
    EXPECT_EQ(shorter.find_first_not_of(L' ', drawn.size()), std::wstring::npos) << fs::path(shorter).string();
    EXPECT_EQ(shorter.find(L'\x1b'), std::wstring::npos);

    progress.Finish();
    const std::wstring cleared = console.Row(row);
    EXPECT_EQ(cleared.find_first_not_of(L' '), std::wstring::npos) << fs::path(cleared).string();
    EXPECT_EQ(console.Cursor().X, 0);
    EXPECT_EQ(console.Cursor().Y, row);
}

// What main holds for a run: UTF-8 and escape sequences on the console
// while it lives, and the console as it was found afterwards.
TEST(ConsoleTest, TheRunsSettingsAreTheConsolesOnlyWhileTheyLive)
{
    OwnConsole console;
    ASSERT_TRUE(console.ready());
    DWORD found = 0;
    ASSERT_TRUE(GetConsoleMode(console.screen(), &found));
    found &= ~ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    ASSERT_TRUE(SetConsoleMode(console.screen(), found));
    ASSERT_TRUE(SetConsoleOutputCP(kUsersCodePage));
    const StderrOnScreen onScreen(console.screen());
    {
        const cli::ConsoleSettings settings;
        EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
        DWORD mode = 0;
        ASSERT_TRUE(GetConsoleMode(console.screen(), &mode));
        // Wine's console and Windows 10's take the mode; an older one refuses it.
        EXPECT_EQ(cli::StderrTakesEscapes(), (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0);
        EXPECT_EQ(mode & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING, found);
    }
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(console.screen(), &after));
    EXPECT_EQ(after, found);
    EXPECT_EQ(GetConsoleOutputCP(), kUsersCodePage);
    EXPECT_FALSE(cli::StderrTakesEscapes());
}

} // namespace
} // namespace kom::test
