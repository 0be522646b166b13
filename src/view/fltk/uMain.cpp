// komview [ARCHIVE]: the archive browser. Shows the archive given (or a
// window that asks for one to be dropped on it) and runs until the window
// is closed. komview --help and --version print their text and end.
#include "view/fltk/TfrmView.h"

#include "platform/Error.h"
#include "platform/Language.h"
#include "platform/TempFileRegistry.h"
#include "platform/WindowFolder.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/Messages.h"
#include "ui/StartArguments.h"
#include "ui/fltk/TextDrawing.h"
#include "view/fltk/TPreviewPane.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Say(const std::string& what)
{
    std::fprintf(stderr, "komview: %s\n", what.c_str());
}

std::string displayLostText;

// The display went away: nothing more can be shown. The private folder of
// the window goes with the process (the next start removes what is left).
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

std::string HelpText()
{
    return _("usage: komview [--] [ARCHIVE]\n"
             "       komview --help | --version\n"
             "\n"
             "Shows the entries of a KOM archive in a window: sort, filter, check and preview them,\n"
             "open one with the desktop's program, drag entries out or extract them into a folder.\n"
             "Without ARCHIVE the window waits for an archive to be dropped on it.\n"
             "\n"
             "Exit status: 0 when the window was closed, 1 when it could not start, 2 for a wrong\n"
             "argument.\n");
}

} // namespace

int main(int argc, char** argv)
{
    kom::SpeakUserLanguage();
    using kom::ui::StartAction;
    const kom::ui::StartRequest request =
        kom::ui::ParseStartArguments(std::vector<std::filesystem::path>(argv + 1, argv + argc));
    if (request.action == StartAction::Help)
        return Print(HelpText());
    if (request.action == StartAction::Version)
        return Print("komview " KOM_VERSION "\n");
    if (request.action != StartAction::Open || request.paths.size() > 1) {
        Say(_("give one archive at most (komview --help shows the usage)"));
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        Say(_("cannot open the display; komview needs a graphical session (set DISPLAY)"));
        return 1;
    }
    fl_open_display(display);
    displayLostText = _("lost the connection to the display");
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    XSetIOErrorHandler(DisplayLost);
    // The window's private folder goes when a signal ends the process; one
    // that a killed window left behind goes now.
    kom::RemoveWindowFoldersWhenEnded();
    kom::RemoveDeadWindowFolders();

    Fl::lock();
    kom::ui::UseShippedFont();
    TPreviewPane::ChooseFonts();

    try {
        TfrmView frmView;
        frmView.show();
        if (!request.paths.empty())
            frmView.OpenArchive(std::filesystem::absolute(request.paths.front()));
        Fl::run();
    } catch (const std::exception& error) {
        Say(error.what());
        return 1;
    }
    return 0;
}
