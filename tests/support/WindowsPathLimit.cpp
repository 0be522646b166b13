/*
 * Makes this program's file calls refuse long plain paths, as Windows does without long path
 * support. The constructor swaps six kernel32 entries in the executable's import table for the
 * Limited functions. Each of these asks TooLong first and otherwise passes its arguments on to the
 * saved original; the destructor puts the originals back. The saved pointers are global, so only
 * one object may live at a time: a second would save the limited functions as originals, and they
 * would call themselves without end.
 */
#include "support/WindowsPathLimit.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

namespace kom::test {
namespace {

std::atomic<unsigned> refused{0};

// True when Windows without long paths refuses the path: plain form, and
// limit characters or more once made absolute.
bool TooLong(const wchar_t* path, std::size_t limit)
{
    // A null path is left for the real call to judge, and MAX_PATH does not apply to the extended
    // form.
    if (path == nullptr || std::wcsncmp(path, L"\\\\?\\", 4) == 0)
        return false;
    // Measures the absolute path, so the current folder counts: one of 200 characters, a backslash
    // and a name of 60 make 261, which is refused at 260.
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr); // counts the terminating zero
    // Zero means the path could not be resolved, and the real call then decides. MAX_PATH includes
    // the terminating zero, so 259 characters pass and 260 do not.
    if (needed == 0 || needed - 1 < limit)
        return false;
    ++refused;
    // Callers look for the reason in GetLastError, as after a real failure.
    SetLastError(ERROR_PATH_NOT_FOUND);
    return true;
}

// decltype copies the signature and calling convention from the system's declaration. The pointer
// stays null until Patch fills it.
#define KOM_ORIGINAL(name) decltype(&::name) original##name = nullptr

KOM_ORIGINAL(CreateFileW);
KOM_ORIGINAL(CreateDirectoryW);
KOM_ORIGINAL(GetFileAttributesW);
KOM_ORIGINAL(MoveFileExW);
KOM_ORIGINAL(DeleteFileW);
KOM_ORIGINAL(FindFirstFileExW);

HANDLE WINAPI LimitedCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (TooLong(path, MAX_PATH))
        return INVALID_HANDLE_VALUE;
    return originalCreateFileW(path, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI LimitedCreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security)
{
    // A folder must leave room for an 8.3 file name of 12 characters, so the limit is 260 - 12 =
    // 248 and a path of 247 still passes.
    if (TooLong(path, MAX_PATH - 12))
        return FALSE;
    return originalCreateDirectoryW(path, security);
}

DWORD WINAPI LimitedGetFileAttributesW(LPCWSTR path)
{
    if (TooLong(path, MAX_PATH))
        return INVALID_FILE_ATTRIBUTES;
    return originalGetFileAttributesW(path);
}

BOOL WINAPI LimitedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    // Either path alone is enough to refuse the move. Once the first is refused the second is not
    // measured, so one call adds one to the count.
    if (TooLong(from, MAX_PATH) || TooLong(to, MAX_PATH))
        return FALSE;
    return originalMoveFileExW(from, to, flags);
}

BOOL WINAPI LimitedDeleteFileW(LPCWSTR path)
{
    if (TooLong(path, MAX_PATH))
        return FALSE;
    return originalDeleteFileW(path);
}

HANDLE WINAPI LimitedFindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                                      FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags)
{
    if (TooLong(pattern, MAX_PATH))
        return INVALID_HANDLE_VALUE;
    return originalFindFirstFileExW(pattern, level, data, search, filter, flags);
}

struct Replacement {
    const char* name;
    void* limited;
    // The address of the saved pointer, so that one loop can fill or read them all.
    void** original;
};

const Replacement kReplacements[] = {
    {"CreateFileW", reinterpret_cast<void*>(&LimitedCreateFileW), reinterpret_cast<void**>(&originalCreateFileW)},
    {"CreateDirectoryW", reinterpret_cast<void*>(&LimitedCreateDirectoryW),
     reinterpret_cast<void**>(&originalCreateDirectoryW)},
    {"GetFileAttributesW", reinterpret_cast<void*>(&LimitedGetFileAttributesW),
     reinterpret_cast<void**>(&originalGetFileAttributesW)},
    {"MoveFileExW", reinterpret_cast<void*>(&LimitedMoveFileExW), reinterpret_cast<void**>(&originalMoveFileExW)},
    {"DeleteFileW", reinterpret_cast<void*>(&LimitedDeleteFileW), reinterpret_cast<void**>(&originalDeleteFileW)},
    {"FindFirstFileExW", reinterpret_cast<void*>(&LimitedFindFirstFileExW),
     reinterpret_cast<void**>(&originalFindFirstFileExW)},
};

void Write(void** slot, void* value)
{
    // The import table may be read-only, and writing to it then would crash. The second
    // VirtualProtect restores the old protection; it also needs somewhere to store the previous
    // value, hence the same variable again.
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
        throw std::runtime_error("cannot change the import table");
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// Points the program's imports of kernel32's file calls at the limited
// ones (install), or back at the originals.
void Patch(bool install)
{
    // A null name gives the executable itself, so calls made from inside other DLLs are not
    // limited.
    auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    unsigned patched = 0;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "kernel32.dll") != 0)
            continue;
        // Two arrays run in step: the first still holds the imported names, the second the
        // addresses the loader filled in. Both must advance together, or a name would be matched
        // with another function's slot.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to compare, and its value is not an offset to one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Replacement& replacement : kReplacements) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), replacement.name) != 0)
                    continue;
                void** slot = reinterpret_cast<void**>(&slots->u1.Function);
                // The original is saved before the slot is overwritten; the other way round, the
                // limited function would be kept as its own original.
                if (install) {
                    *replacement.original = *slot;
                    Write(slot, replacement.limited);
                } else {
                    Write(slot, *replacement.original);
                }
                ++patched;
            }
        }
    }
    // A call left out of the import table would go unlimited, and a test relying on the limit
    // would prove nothing.
    if (install && patched < std::size(kReplacements))
        throw std::runtime_error("the program does not import every file call it is to limit");
}

} // namespace

WindowsPathLimit::WindowsPathLimit()
{
    // Reset before the calls are limited, so the count covers this object alone. It can still be
    // read after the object is gone.
    refused = 0;
    Patch(true);
}

WindowsPathLimit::~WindowsPathLimit()
{
    Patch(false);
}

unsigned WindowsPathLimit::Refused()
{
    return refused;
}

} // namespace kom::test
#endif
