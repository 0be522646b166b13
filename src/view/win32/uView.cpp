// komview.exe [--] [ARCHIVE]: the archive browser for Windows. Shows the
// window, opens the archive it was started with (the .kom type's open verb
// passes it after "--"), and runs until the window is closed; exit status 0.
// komview.exe --help and --version show their text in a box.
#include "view/win32/TfrmView.h"

#include "platform/Language.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/Messages.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The program's arguments after its own name, as the shell quoted them.
std::vector<std::wstring> Arguments()
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    if (words == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(words[i]);
    LocalFree(words);
    return arguments;
}

void Say(const std::string& text, UINT icon)
{
    MessageBoxW(nullptr, kom::WideFromUtf8(text).c_str(), L"komview", MB_OK | icon);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    std::vector<std::wstring> arguments = Arguments();
    if (!arguments.empty() && (arguments[0] == L"--help" || arguments[0] == L"-h")) {
        Say(_("Usage: komview.exe [ARCHIVE]\n\nShows the entries of a KOM archive: drop an archive on the window, "
              "or start it with one. Enter opens an entry, Ctrl+E extracts, Ctrl+F filters, Ctrl+C copies the "
              "names, F5 checks again, Ctrl+W closes."),
            MB_ICONINFORMATION);
        return 0;
    }
    if (!arguments.empty() && arguments[0] == L"--version") {
        Say("komview 1.0.0", MB_ICONINFORMATION);
        return 0;
    }
    if (!arguments.empty() && arguments[0] == L"--")
        arguments.erase(arguments.begin());
    if (arguments.size() > 1) {
        Say(_("komview opens one archive at a time."), MB_ICONERROR);
        return 2;
    }

    // Drags and the folder chooser need a single-threaded apartment.
    if (FAILED(OleInitialize(nullptr))) {
        Say(_("the window's drag and drop cannot be started"), MB_ICONERROR);
        return 1;
    }
    int status = 0;
    try {
        kom::view::win32::TfrmView frmView(instance);
        frmView.Show(showCommand);
        if (!arguments.empty())
            frmView.OpenLater(std::filesystem::path(arguments[0]));
        MSG message{};
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        status = static_cast<int>(message.wParam);
    } catch (const std::exception& error) {
        Say(error.what(), MB_ICONERROR);
        status = 1;
    }
    OleUninitialize();
    return status;
}
