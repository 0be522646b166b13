// How paths are handed to Windows: long ones in the extended form, made
// from the full path; everything else as it was given.
#include "platform/win32/SystemPath.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::CurrentFolder;

std::wstring Text(std::size_t length, wchar_t fill)
{
    return std::wstring(length, fill);
}

TEST(SystemPathTest, LongPathsInTheExtendedFormOthersAsGiven)
{
    const std::wstring a100 = Text(100, L'a');
    const std::wstring long300 = a100 + L"\\" + Text(100, L'b') + L"\\\u8D44\u6E90" + Text(98, L'c');
    struct Case {
        std::wstring given;
        std::wstring expected;
    };
    const Case cases[] = {
        // Short paths, however written, go as they are: the system resolves them itself.
        {L"C:\\games\\data\\a1.kom", L"C:\\games\\data\\a1.kom"},
        {L"C:/games/data/../a1.kom", L"C:/games/data/../a1.kom"},
        {L"\\\\server\\share\\a1.kom", L"\\\\server\\share\\a1.kom"},
        {L"a1.kom", L"a1.kom"},
        // The boundary: "C:\" and 244 more is 247 characters, one more is long.
        {L"C:\\" + Text(244, L'x'), L"C:\\" + Text(244, L'x')},
        {L"C:\\" + Text(245, L'x'), L"\\\\?\\C:\\" + Text(245, L'x')},
        // Drive paths, normalised as the extended form needs: "\" only, no "." or "..".
        {L"C:\\" + long300, L"\\\\?\\C:\\" + long300},
        {L"D:/" + a100 + L"/./" + a100 + L"/../" + long300 + L"\\",
         L"\\\\?\\D:\\" + a100 + L"\\" + long300 + L"\\"},
        {L"Z:\\" + a100 + L"\\\\\\" + long300, L"\\\\?\\Z:\\" + a100 + L"\\" + long300},
        // Network paths.
        {L"\\\\server\\share\\" + long300, L"\\\\?\\UNC\\server\\share\\" + long300},
        {L"//server/share/" + a100 + L"/../" + long300, L"\\\\?\\UNC\\server\\share\\" + long300},
        // Already extended, or a device: left alone, even with "..".
        {L"\\\\?\\C:\\" + long300, L"\\\\?\\C:\\" + long300},
        {L"\\\\?\\C:\\" + a100 + L"\\..\\" + long300, L"\\\\?\\C:\\" + a100 + L"\\..\\" + long300},
        {L"\\\\?\\UNC\\server\\share\\" + long300, L"\\\\?\\UNC\\server\\share\\" + long300},
        {L"\\\\.\\pipe\\" + long300, L"\\\\.\\pipe\\" + long300},
        // Extended paths in one form: "/" typed in them becomes "\", and "\??\"
        // is the same prefix.
        {L"\\\\?\\Z:\\dir/m.kom", L"\\\\?\\Z:\\dir\\m.kom"},
        {L"\\\\?\\C:\\" + a100 + L"/" + long300, L"\\\\?\\C:\\" + a100 + L"\\" + long300},
        {L"\\??\\Z:\\dir\\m.kom", L"\\\\?\\Z:\\dir\\m.kom"},
        {L"\\??\\Z:\\dir/m.kom", L"\\\\?\\Z:\\dir\\m.kom"},
        // A device's name in a long path is the device, as the system resolves it.
        {L"C:\\" + long300 + L"\\nul.kom", L"\\\\.\\nul"},
        {L"C:\\" + long300 + L"\\CON", L"\\\\.\\CON"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemPath(c.given), c.expected) << fs::path(c.given).string();
}

TEST(SystemPathTest, RelativePathsThatBecomeLongAreMadeAbsolute)
{
    test::ScratchFolder scratch;
    // A current folder of about 200 characters, still within MAX_PATH.
    const fs::path current = scratch / Text(200 - scratch.path().native().size(), L'w');
    fs::create_directories(current);
    const CurrentFolder inside(current);
    const std::wstring base = current.native();
    ASSERT_LT(base.size() + 1, kLongPath);

    struct Case {
        std::wstring given;
        std::wstring expected;
    };
    const Case cases[] = {
        // Short, and short once absolute: as given.
        {L"a1.kom", L"a1.kom"},
        {L"..\\a1.kom", L"..\\a1.kom"},
        // Short as given, long once absolute.
        {Text(60, L'r'), L"\\\\?\\" + base + L"\\" + Text(60, L'r')},
        {L"sub/./" + Text(60, L'r'), L"\\\\?\\" + base + L"\\sub\\" + Text(60, L'r')},
        // Long as given, and resolved: ".." leaves the current folder.
        {Text(300, L'l'), L"\\\\?\\" + base + L"\\" + Text(300, L'l')},
        {L"..\\" + Text(300, L'l'), L"\\\\?\\" + scratch.path().native() + L"\\" + Text(300, L'l')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemPath(c.given), c.expected) << fs::path(c.given).string();
}

} // namespace
} // namespace kom
