#include "ui/fltk/WindowStart.h"

#include "platform/Error.h"
#include "platform/Language.h"
#include "platform/TempFileRegistry.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/Messages.h"
#include "ui/fltk/TextDrawing.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>

namespace kom::ui {

namespace {

// The program that says it, and what it says on the terminal, in the
// user's language, when the display goes away.
const char* displayLostProgram = "";
std::string displayLostText;

// The display went away (its server ended, the session closed): nothing
// more can be shown, so the program ends here, leaving no temporary file of
// a run in progress. Xlib would end the process after this anyway.
extern "C" int DisplayLost(Display*)
{
    EndTempFiles();
    Say(displayLostProgram, displayLostText);
    std::_Exit(1);
}

} // namespace

void Say(const char* program, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
}

int Print(const char* program, const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Say(program, Error(PathFromUtf8(_("standard output")), SystemReason()).what());
        return 1;
    }
    return 0;
}

bool StartWindowSession(const char* program, const std::string& noDisplay)
{
    // FLTK ends the process when it cannot reach the display; ask first, and
    // hand the connection over.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        Say(program, noDisplay);
        return false;
    }
    fl_open_display(display);
    // What the program printed until now is in the user's language; the
    // window speaks its own.
    displayLostProgram = program;
    displayLostText = _("lost the connection to the display");
    SpeakLanguage(kWindowLanguage);
    XSetIOErrorHandler(DisplayLost);

    // Before any worker starts: lets workers report through Fl::awake.
    Fl::lock();
    // Its own texts in the font it carries, whatever fonts are installed.
    UseShippedFont();
    return true;
}

} // namespace kom::ui
