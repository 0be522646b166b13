// komdrop: the drop window for Windows. Reads no arguments, settings or
// files; shows the window and runs until it is closed.
#include "ui/win32/TfrmMain.h"
#include "platform/Utf8Path.h"

#include <windows.h>

#include <commctrl.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    // The manifest asks for version 6 of the common controls: load them, so
    // the window and its message boxes are drawn in the system's theme.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    try {
        TfrmMain frmMain(instance);
        frmMain.Show(showCommand);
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
