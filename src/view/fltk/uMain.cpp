// komview [ARCHIVE]: the archive browser. Shows the archive given (or a
// window that asks for one to be dropped on it) and runs until the window
// is closed. komview --help and --version print their text and end.
#include "view/fltk/TfrmView.h"

#include "platform/Language.h"
#include "platform/WindowFolder.h"
#include "platform/Translation.h"
#include "ui/StartArguments.h"
#include "ui/fltk/WindowStart.h"
#include "view/fltk/TPreviewPane.h"

#include <FL/Fl.H>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string HelpText()
{
    return _("usage: komview [--] [ARCHIVE]\n"
             "       komview --help | --version\n"
             "\n"
             "Shows the entries of a KOM archive in a window: sort, filter, check and preview them,\n"
             "open one with the desktop's program, drag entries out or extract them into a folder;\n"
             "drop files in, delete, rename, write back the entries saved in their programs, and\n"
             "compare the archive with a folder.\n"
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
        return kom::ui::Print("komview", HelpText());
    if (request.action == StartAction::Version)
        return kom::ui::Print("komview", "komview " KOM_VERSION "\n");
    if (request.action != StartAction::Open || request.paths.size() > 1) {
        kom::ui::Say("komview", _("give one archive at most (komview --help shows the usage)"));
        return 2;
    }

    if (!kom::ui::StartWindowSession(
            "komview", _("cannot open the display; komview needs a graphical session (set DISPLAY)")))
        return 1;
    // The window's private folder goes when a signal ends the process; one
    // that a killed window left behind goes now.
    kom::RemoveWindowFoldersWhenEnded();
    kom::RemoveDeadWindowFolders();
    TPreviewPane::ChooseFonts();

    try {
        TfrmView frmView;
        frmView.show();
        if (!request.paths.empty())
            frmView.OpenArchive(std::filesystem::absolute(request.paths.front()));
        Fl::run();
    } catch (const std::exception& error) {
        kom::ui::Say("komview", error.what());
        return 1;
    }
    return 0;
}
