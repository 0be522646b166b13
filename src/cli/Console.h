// The console kom writes to. On Windows a run sets its console up for
// itself, UTF-8 output and escape sequences where the console takes them,
// and puts it back as it was on every way out: the end of main, an
// exception that ends the program, and Ctrl-C, Ctrl-Break or the console's
// closing where they end it.
#pragma once

namespace kom::cli {

// Held by main for the whole run (Windows; elsewhere it does nothing).
class ConsoleSettings {
public:
    ConsoleSettings();
    ~ConsoleSettings();
    ConsoleSettings(const ConsoleSettings&) = delete;
    ConsoleSettings& operator=(const ConsoleSettings&) = delete;
};

// Whether stderr is a terminal (on Windows: a console).
bool StderrIsTerminal();
// Whether stdin is one: a person may be asked and answer.
bool StdinIsTerminal();

// Whether stderr acts on escape sequences ("\033[K" clears the line): a
// terminal elsewhere, a console whose virtual-terminal processing is on
// on Windows.
bool StderrTakesEscapes();

#ifdef _WIN32
// Whether the console is kom.exe's alone (GetConsoleProcessList counts one
// process: started from Explorer, not from a Command Prompt, and no other
// program shares it) and its input is the console's keyboard, not a pipe
// or a file. Asked at the start of the run: a process that attaches to
// the console afterwards is counted too.
bool ConsoleIsOwn();
// Says so and waits for a key, before the console closes with the program.
void WaitForAKey();
#endif

} // namespace kom::cli
