// komdrop [PATH]: the drop window. Reads and writes no settings; shows the
// window, handles the paths it was started with as a drop of them, and runs
// until it is closed. komdrop --help and --version print their text and end.
#include "ui/fltk/TextDrawing.h"
#include "ui/fltk/TfrmMain.h"
#include "platform/TempFileRegistry.h"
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

// The display went away (its server ended, the session closed): nothing
// more can be shown, so the program ends here, leaving no temporary file of
// a run in progress. Xlib would end the process after this anyway.
extern "C" int DisplayLost(Display*)
{
    kom::EndTempFiles();
    std::fputs("komdrop: lost the connection to the display\n", stderr);
    std::_Exit(1);
}

int Print(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::perror("komdrop: standard output");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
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
        std::fputs("komdrop: cannot open the display; komdrop needs a graphical session (set DISPLAY)\n", stderr);
        return 1;
    }
    fl_open_display(display);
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
        std::fprintf(stderr, "komdrop: %s\n", error.what());
        return 1;
    }
    return 0;
}
