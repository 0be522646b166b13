#include "platform/Language.h"
#include "platform/Translation.h"

#include <gtest/gtest.h>

#include <cerrno>
#ifdef _WIN32
#include <windows.h>
#endif

namespace kom {
namespace {

TEST(TranslationTest, FillPutsEachValueWhereItsNumberStands)
{
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"{0} is not a KOM archive", "a.lua is not a KOM archive"},
        {"{1} before {0}", "b before a.lua"},
        {"{0}{0}", "a.luaa.lua"},
        {"no value for {2}, {x} or {", "no value for {2}, {x} or {"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.text, {"a.lua", "b"}), c.expected) << c.text;
}

TEST(TranslationTest, AValueIsNeverReadAsAPlaceholder)
{
    EXPECT_EQ(Fill("{0} and {1}", {"{1}", "x"}), "{1} and x");
}

// A message is translated while the system's reason for a failure still
// waits to be read: the catalog leaves errno (and on Windows the last
// error) as it found them, even on its first use, when it is opened (the
// language's longer names first, which are not found).
TEST(TranslationTest, TranslatingLeavesTheSystemsErrorAsItWas)
{
    SpeakLanguage("zh_CN.UTF-8");
    errno = EACCES;
#ifdef _WIN32
    SetLastError(ERROR_SHARING_VIOLATION);
#endif
    EXPECT_STRNE(Translate("cannot open: {0}"), "cannot open: {0}") << "no catalog was opened";
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(Plural("{0} entry is damaged: {1}", "{0} entries are damaged: {1}", 2), nullptr);
    EXPECT_EQ(errno, EACCES);
#ifdef _WIN32
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
#endif
}

} // namespace
} // namespace kom
