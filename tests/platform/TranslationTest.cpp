#include "platform/Translation.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kom
