#include "platform/TempFileRegistry.h"

#include <windows.h>

namespace kom {

namespace {

BOOL WINAPI RemoveOnClose(DWORD event)
{
    // Ctrl-C and Ctrl-Break go on to the handlers the program has for them.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        EndTempFiles();
    // Either way the system's default follows: for these events, the end.
    return FALSE;
}

} // namespace

void RemoveTempFilesWhenEnded()
{
    SetConsoleCtrlHandler(RemoveOnClose, TRUE);
}

} // namespace kom
