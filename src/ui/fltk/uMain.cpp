// komdrop [PATH]: the drop window. Reads no settings or files; shows the
// window, handles the paths it was started with as a drop of them, and runs
// until it is closed.
#include "ui/fltk/TextDrawing.h"
#include "ui/fltk/TfrmMain.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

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

    // Before any worker starts: lets workers report through Fl::awake.
    Fl::lock();
    // Its own texts in the font it carries, whatever fonts are installed.
    kom::ui::UseShippedFont();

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
