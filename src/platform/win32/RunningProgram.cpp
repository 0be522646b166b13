/*
 * Finds the full path of the running executable, with a buffer that grows until it fits.
 */
#include "platform/RunningProgram.h"

#include "platform/Error.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kom {

std::filesystem::path RunningProgram()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw Error("GetModuleFileNameW", WindowsReason(GetLastError()));
        // A cut path returns the whole buffer size, so 260 of 260 means another try with 520.
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace kom
