// komdrop [PATH]: the drop window. Reads no settings or files; shows the
// window, handles the paths it was started with as a drop of them, and runs
// until it is closed.
#include "ui/fltk/ChineseFont.h"
#include "ui/fltk/TfrmMain.h"
#include "platform/TempFileRegistry.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <vector>

namespace {

// The display went away (its server ended, the session closed): nothing
// more can be shown, so the program ends here, leaving no temporary file of
// a run in progress. Xlib would end the process after this anyway.
extern "C" int DisplayLost(Display*)
{
    kom::RemoveRegisteredTempFiles();
    std::fputs("komdrop: lost the connection to the display\n", stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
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
    fl_close = "OK";
    UseChineseCapableFont();

    try {
        TfrmMain frmMain;
        frmMain.show();
        if (argc > 1)
            frmMain.OpenWith(std::vector<std::filesystem::path>(argv + 1, argv + argc));
        Fl::run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "komdrop: %s\n", error.what());
        return 1;
    }
    return 0;
}
