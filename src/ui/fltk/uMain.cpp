// komdrop [PATH...]: the drop window. Reads and writes no settings; shows the
// window, handles the paths it was started with as a drop of them, and runs
// until it is closed. komdrop --help and --version print their text and end.
#include "ui/fltk/TextDrawing.h"
#include "ui/fltk/TfrmMain.h"
#include "platform/Error.h"
#include "platform/TempFileRegistry.h"
#include "platform/Language.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/Messages.h"
#include "ui/StartArguments.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// "komdrop: <what>" on stderr.
void Say(const std::string& what)
{
    std::fprintf(stderr, "komdrop: %s\n", what.c_str());
}

// Said on the terminal, in the user's language, when the display goes away.
std::string displayLostText;

// The display went away (its server ended, the session closed): nothing
// more can be shown, so the program ends here, leaving no temporary file of
// a run in progress. Xlib would end the process after this anyway.
extern "C" int DisplayLost(Display*)
{
    kom::EndTempFiles();
    Say(displayLostText);
    std::_Exit(1);
}

int Print(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Say(kom::Error(kom::PathFromUtf8(_("standard output")), kom::SystemReason()).what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // What komdrop prints on the terminal (its help, why it cannot start) is
    // in the user's language, as kom's; the window speaks Chinese.
    kom::SpeakUserLanguage();
    using kom::ui::StartAction;
    const kom::ui::StartRequest request =
        kom::ui::ParseStartArguments(std::vector<std::filesystem::path>(argv + 1, argv + argc));
    if (request.action == StartAction::Help)
        return Print(kom::ui::StartHelpText());
    if (request.action == StartAction::Version)
        return Print(kom::ui::VersionText());

    // FLTK ends the process when it cannot reach the display; ask first, and
    // hand the connection over.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        Say(_("cannot open the display; komdrop needs a graphical session (set DISPLAY)"));
        return 1;
    }
    fl_open_display(display);
    displayLostText = _("lost the connection to the display");
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    XSetIOErrorHandler(DisplayLost);
    kom::RemoveTempFilesWhenEnded();

    // Before any worker starts: lets workers report through Fl::awake.
    Fl::lock();
    // Its own texts in the font it carries, whatever fonts are installed.
    kom::ui::UseShippedFont();

    try {
        TfrmMain frmMain;
        frmMain.show();
        if (!request.paths.empty()) {
            // Placed by the window manager first: a box for these paths is
            // centred over the window where it really is.
            frmMain.wait_for_expose();
            frmMain.OpenWith(request.paths);
        }
        Fl::run();
    } catch (const std::exception& error) {
        Say(error.what());
        return 1;
    }
    return 0;
}
