// komdrop [PATH...]: the drop window. Reads and writes no settings; shows the
// window, handles the paths it was started with as a drop of them, and runs
// until it is closed. komdrop --help and --version print their text and end.
#include "ui/fltk/HandOffSocket.h"
#include "ui/fltk/TfrmMain.h"
#include "ui/fltk/WindowStart.h"
#include "platform/Language.h"
#include "platform/TempFileRegistry.h"
#include "platform/Translation.h"
#include "ui/Drop.h"
#include "ui/StartArguments.h"

#include <FL/Fl.H>

#include <exception>
#include <filesystem>
#include <vector>

int main(int argc, char** argv)
{
    // What komdrop prints on the terminal (its help, why it cannot start) is
    // in the user's language, as kom's; the window speaks Chinese.
    kom::SpeakUserLanguage();
    using kom::ui::StartAction;
    const kom::ui::StartRequest request =
        kom::ui::ParseStartArguments(std::vector<std::filesystem::path>(argv + 1, argv + argc));
    if (request.action == StartAction::Help)
        return kom::ui::Print("komdrop", kom::ui::StartHelpText());
    if (request.action == StartAction::Version)
        return kom::ui::Print("komdrop", kom::ui::VersionText());

    // The komdrop window of this user on this display, when one is open,
    // takes the paths and works them after what it is doing; else this one
    // opens, and listens for the next.
    kom::ui::HandOffStart handOff;
    try {
        const kom::ui::PathListDrop absolute = kom::ui::DropOfArguments(request.paths);
        std::vector<std::filesystem::path> paths;
        for (std::size_t i = 0; i < absolute.Count(); ++i)
            paths.push_back(absolute.Item(i));
        handOff = kom::ui::StartHandOff(paths);
    } catch (const std::exception&) {
        // No working folder to make them absolute against: the window says so.
    }
    if (handOff.handed)
        return 0;

    if (!kom::ui::StartWindowSession(
            "komdrop", _("cannot open the display; komdrop needs a graphical session (set DISPLAY)")))
        return 1;
    kom::RemoveTempFilesWhenEnded();

    try {
        TfrmMain frmMain;
        if (handOff.listener)
            handOff.listener->Listen(
                [&frmMain](std::vector<std::filesystem::path> paths) { return frmMain.TakeHanded(std::move(paths)); });
        frmMain.show();
        if (!request.paths.empty()) {
            // Placed by the window manager first: a box for these paths is
            // centred over the window where it really is.
            frmMain.wait_for_expose();
            frmMain.OpenWith(request.paths);
        }
        Fl::run();
        // Before the window goes: later komdrops open their own.
        handOff.listener.reset();
    } catch (const std::exception& error) {
        kom::ui::Say("komdrop", error.what());
        return 1;
    }
    return 0;
}
