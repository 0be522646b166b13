// The tests' stand-in for the program a file type opens with: copies the
// file it is started on (its second argument) to its first argument, whole
// or not at all.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <string_view>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || count != 3)
        return 2;
    const std::wstring_view target = words[1];
    std::wstring temporary(target);
    temporary += L".partial";
    const bool copied = CopyFileW(words[2], temporary.c_str(), FALSE) &&
                        MoveFileExW(temporary.c_str(), words[1], MOVEFILE_REPLACE_EXISTING);
    LocalFree(words);
    return copied ? 0 : 1;
}
