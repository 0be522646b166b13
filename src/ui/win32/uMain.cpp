// komdrop.exe [PATH...]: the drop window for Windows. Reads no settings or
// files; shows the window, handles the paths it was started with as a drop
// of them, and runs until it is closed. komdrop.exe --help and --version
// show their text in a message box, without the window; --register and
// --unregister change komdrop's place in Explorer and say so in one box.
#include "ui/win32/HandOffWindow.h"
#include "ui/win32/ShellRegistration.h"
#include "ui/win32/TfrmMain.h"
#include "platform/RunningProgram.h"
#include "platform/Utf8Path.h"
#include "platform/Language.h"
#include "ui/Drop.h"
#include "ui/Messages.h"
#include "ui/StartArguments.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The program's arguments after its own name, as the shell quoted them.
std::vector<std::filesystem::path> Arguments()
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::filesystem::path> paths;
    if (words == nullptr)
        return paths;
    for (int i = 1; i < count; ++i)
        paths.emplace_back(words[i]);
    LocalFree(words);
    return paths;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    // The manifest asks for version 6 of the common controls: load them, so
    // the window and its message boxes are drawn in the system's theme.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    using kom::ui::StartAction;
    kom::ui::StartRequest request = kom::ui::ParseStartArguments(Arguments());
    if (request.action == StartAction::Register || request.action == StartAction::Unregister) {
        using namespace kom::ui::win32;
        try {
            std::wstring text;
            if (request.action == StartAction::Register) {
                const std::filesystem::path program = kom::RunningProgram();
                text = RegisteredText(program, RegisterShell(program));
            } else {
                text = UnregisteredText(UnregisterShell());
            }
            MessageBoxW(nullptr, text.c_str(), TfrmMain::kCaption, MB_OK | MB_ICONINFORMATION);
            return 0;
        } catch (const std::exception& error) {
            MessageBoxW(nullptr, kom::WideFromUtf8(error.what()).c_str(), TfrmMain::kCaption, MB_OK | MB_ICONERROR);
            return 1;
        }
    }
    if (request.action != StartAction::Open) {
        // A program without a console: the text goes into a box.
        const std::string text =
            request.action == StartAction::Help ? kom::ui::StartHelpText() : kom::ui::VersionText();
        MessageBoxW(nullptr, kom::WideFromUtf8(text).c_str(), TfrmMain::kCaption, MB_OK | MB_ICONINFORMATION);
        return 0;
    }

    // The komdrop.exe window of this user, when one is open, takes the
    // paths and works them after what it is doing; else this one opens,
    // and listens for the next.
    kom::ui::win32::HandOff handOff;
    try {
        const kom::ui::PathListDrop absolute = kom::ui::DropOfArguments(request.paths);
        std::vector<std::filesystem::path> paths;
        for (std::size_t item = 0; item < absolute.Count(); ++item)
            paths.push_back(absolute.Item(item));
        handOff = kom::ui::win32::StartHandOff(paths, TfrmMain::kClassName);
    } catch (const std::exception&) {
        // No working folder to make them absolute against: the window says so.
    }
    if (handOff.handed)
        return 0;

    try {
        TfrmMain frmMain(instance);
        if (handOff.Listening())
            frmMain.ListenForHandOff();
        frmMain.Show(showCommand);
        if (!request.paths.empty())
            frmMain.OpenWith(std::move(request.paths));
        MSG message{};
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return static_cast<int>(message.wParam);
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, kom::WideFromUtf8(error.what()).c_str(), TfrmMain::kCaption, MB_OK | MB_ICONERROR);
        return 1;
    }
}
