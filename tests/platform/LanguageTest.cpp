/*
 * Checks how a language and its message catalogs are chosen. Names from the environment pass
 * through a filter that refuses anything able to act as a path, and the catalog folder is worked
 * out from the program's own location, tried against small folder trees built on disk. On Windows
 * the tests also turn language identifiers into locale names and watch which value ends up in
 * LANGUAGE. That last part works on the environment of the whole process, so the order of its
 * steps matters.
 */
#include "platform/Language.h"

#include "platform/LanguageChoice.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kom {
namespace {

namespace fs = std::filesystem;

// What the environment may name as a language: never a path.
TEST(LanguageTest, OnlyANameOfALanguageIsTakenFromTheEnvironment)
{
    // One dot is fine, as in zh_CN.UTF-8, but two in a row are refused even with no slash near
    // them.
    const struct {
        const char* value;
        bool taken;
    } cases[] = {
        {"zh_CN.UTF-8", true},
        {"sr_RS@latin", true},
        {"C", true},
        {"en", true},
        {"../../../../tmp/x", false},
        {"zh_CN/../../x", false},
        {"/usr/share/x", false},
        {"..", false},
        {"zh_CN..UTF-8", false},
        {"zh CN", false},
        {"", false},
        {"zh_CN:en", false},   // a list is taken item by item
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLanguageName(c.value), c.taken) << c.value;
}

TEST(LanguageTest, TheCatalogsAreFoundWhereTheProgramWasInstalledOrBuilt)
{
    struct Case {
        const char* what;
        std::vector<const char*> folders;   // made under the scratch folder
        std::vector<const char*> files;
        const char* program;
        const char* catalogs;               // "" for none
    };
    // No case creates the program itself: the lookup must work from its path and the folders and
    // marker files around it.
    const std::vector<Case> cases = {
        {"Windows zip", {"kom/locale"}, {}, "kom/kom.exe", "kom/locale"},
        {"installed", {"usr/share/locale", "usr/bin"}, {}, "usr/bin/kom", "usr/share/locale"},
        {"build tree, kom", {"build/locale", "build/src/cli"}, {"build/CMakeCache.txt"}, "build/src/cli/kom",
         "build/locale"},
        {"build tree, komdrop.exe", {"build/locale", "build/src/ui/win32"}, {"build/CMakeCache.txt"},
         "build/src/ui/win32/komdrop.exe", "build/locale"},
        {"build tree, a test", {"build/locale", "build/tests/ui"}, {"build/CMakeCache.txt"}, "build/tests/ui/ui_tests",
         "build/locale"},
        // The nearest build tree only, even when one around it has catalogs.
        {"build tree without catalogs", {"locale", "build/src/cli"}, {"CMakeCache.txt", "build/CMakeCache.txt"},
         "build/src/cli/kom", ""},
        {"beside the program wins", {"x/bin/locale", "x/share/locale"}, {}, "x/bin/kom", "x/bin/locale"},
        {"nowhere", {"bin"}, {}, "bin/kom", ""},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since a build/locale left by an earlier one would give
        // "build tree without catalogs" something to find.
        test::ScratchFolder scratch;
        for (const char* folder : c.folders)
            fs::create_directories(scratch / folder);
        for (const char* file : c.files)
            test::WriteFile(scratch / file, "");
        // Joining "" to scratch would give the scratch folder with a trailing separator, not the
        // empty path that means none.
        const fs::path expected = *c.catalogs ? scratch / c.catalogs : fs::path();
        EXPECT_EQ(CatalogFolder(scratch / c.program), expected) << c.what;
    }
}

#ifdef _WIN32
TEST(LanguageTest, WindowsLanguagesHaveTheNamesLibintlGivesThem)
{
    // The low ten bits are the language and the rest the region: 0x0804 and 0x0404 share language
    // 4 and differ in region, 2 against 1.
    EXPECT_EQ(detail::LanguageName(0x0804), "zh_CN");
    EXPECT_EQ(detail::LanguageName(0x0404), "zh_TW");
    EXPECT_EQ(detail::LanguageName(0x0409), "en_US");
    EXPECT_EQ(detail::LanguageName(0x0407), "de_DE");
}

TEST(LanguageTest, WithNothingSetTheDisplayLanguageOfWindowsIsTaken)
{
    // On Windows an empty value removes the variable, so the call below finds none of the four.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        _putenv_s(name, "");
    detail::ChooseUserLanguage();
    const char* chosen = std::getenv("LANGUAGE");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen, detail::LanguageName(GetUserDefaultUILanguage()));

    // A language the user set is left as it is.
    _putenv_s("LANGUAGE", "");
    // LANGUAGE, filled by the first call, is gone again, so a null afterwards proves that LANG
    // alone, even as plain C, held the second call back.
    _putenv_s("LANG", "C");
    detail::ChooseUserLanguage();
    EXPECT_EQ(std::getenv("LANGUAGE"), nullptr);
}
#endif

} // namespace
} // namespace kom
