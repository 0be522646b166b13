#include "ops/DamagedEntries.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

// The message names the first three damaged entries with their reasons and
// counts the rest, in one sentence whatever their number.
TEST(DamagedEntriesTest, TheMessageNamesTheFirstFewAndCountsTheRest)
{
    const std::vector<DamagedEntry> five = {
        {"a.lua", "data error"}, {"b.xml", "truncated"}, {"c.dds", "data error"}, {"d", "x"}, {"e", "y"}};
    struct Case {
        std::size_t count;
        std::string reason;
    };
    const Case cases[] = {
        {1, "1 entry is damaged: a.lua: data error"},
        {2, "2 entries are damaged: a.lua: data error; b.xml: truncated"},
        {3, "3 entries are damaged: a.lua: data error; b.xml: truncated; c.dds: data error"},
        {4, "4 entries are damaged: a.lua: data error; b.xml: truncated; c.dds: data error; and 1 more"},
        {5, "5 entries are damaged: a.lua: data error; b.xml: truncated; c.dds: data error; and 2 more"},
    };
    for (const Case& c : cases) {
        const DamagedEntriesError error("g.kom", {five.begin(), five.begin() + static_cast<std::ptrdiff_t>(c.count)});
        EXPECT_EQ(error.reason(), c.reason);
        EXPECT_EQ(std::string(error.what()), "g.kom: " + c.reason);
        EXPECT_EQ(error.damaged().size(), c.count);
    }
}

} // namespace
} // namespace kom
