#include "cli/Console.h"

#include "platform/Translation.h"

#include <cstdio>

#ifdef _WIN32
#include <atomic>
#include <cstdlib>
#include <exception>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kom::cli {

#ifdef _WIN32

namespace {

// What the run found and changed; written before any other thread or
// handler can run, read by whichever way out comes first.
UINT foundCodePage = 0;            // 0: no console, nothing changed
HANDLE errorConsole = INVALID_HANDLE_VALUE;
DWORD foundMode = 0;
bool modeChanged = false;
std::atomic<bool> escapes{false};
std::atomic<bool> restored{false};
std::terminate_handler previousTerminate = nullptr;

void Restore() noexcept
{
    if (restored.exchange(true))
        return;
    escapes = false;
    if (modeChanged)
        SetConsoleMode(errorConsole, foundMode);
    if (foundCodePage != 0)
        SetConsoleOutputCP(foundCodePage);
}

// Called last of the program's handlers: only when none has taken the
// event, that is when the system is about to end the process (list, which
// takes no Ctrl-C; Ctrl-Break; the console closing).
BOOL WINAPI RestoreBeforeTheEnd(DWORD)
{
    Restore();
    return FALSE;
}

[[noreturn]] void RestoreAndTerminate()
{
    Restore();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

ConsoleSettings::ConsoleSettings()
{
    restored = false;
    modeChanged = escapes = false;
    foundCodePage = GetConsoleOutputCP();
    // Before any other handler (those installed later are asked first),
    // and before anything is changed.
    SetConsoleCtrlHandler(RestoreBeforeTheEnd, TRUE);
    previousTerminate = std::set_terminate(RestoreAndTerminate);
    // Names and messages are printed as UTF-8: have a console show them so.
    if (foundCodePage != 0)
        SetConsoleOutputCP(CP_UTF8);
    errorConsole = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (errorConsole == INVALID_HANDLE_VALUE || !GetConsoleMode(errorConsole, &mode))
        return;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
        escapes = true;
        return;
    }
    // A console before Windows 10 refuses the mode: it gets plain lines.
    foundMode = mode;
    modeChanged = SetConsoleMode(errorConsole, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    escapes = modeChanged;
}

ConsoleSettings::~ConsoleSettings()
{
    Restore();
    SetConsoleCtrlHandler(RestoreBeforeTheEnd, FALSE);
    std::set_terminate(previousTerminate);
}

bool StderrIsTerminal()
{
    // A character device that is no console (NUL) shows nothing.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool StderrTakesEscapes()
{
    return escapes;
}

bool ConsoleIsOwn()
{
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1 && StdinIsTerminal();
}

void WaitForAKey()
{
    // Keys pressed before the question was shown do not answer it; one
    // pressed once it is shown does.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    std::fputs(_("Press a key to close this window."), stderr);
    std::fflush(stderr);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &record, 1, &read) && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
}

bool StdinIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

#else

ConsoleSettings::ConsoleSettings() = default;
ConsoleSettings::~ConsoleSettings() = default;

bool StderrIsTerminal()
{
    return isatty(fileno(stderr)) != 0;
}

bool StderrTakesEscapes()
{
    return true;
}

bool StdinIsTerminal()
{
    return isatty(fileno(stdin)) != 0;
}

#endif

} // namespace kom::cli
