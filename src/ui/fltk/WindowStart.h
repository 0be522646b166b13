// How komdrop and komview start their window: what they say on the
// terminal, and the display and the session the window runs in.
#pragma once

#include <string>

namespace kom::ui {

// "<program>: <what>" on stderr.
void Say(const char* program, const std::string& what);

// The text on standard output: 0, or 1 (said on stderr) when it cannot be
// written.
int Print(const char* program, const std::string& text);

// Opens the display and readies the session the window runs in: its
// language, the end of the program when the display goes away (leaving no
// temporary file of a run in progress), Fl::lock so that workers report
// through Fl::awake, and the shipped font. false, having said `noDisplay`,
// when there is no display to open. Called once, before any window.
bool StartWindowSession(const char* program, const std::string& noDisplay);

} // namespace kom::ui
