/*
 * Sorts a mixed list of names with StoredBefore and compares it with the order Windows gives them.
 */
#include "ops/MemberOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kom {
namespace {

TEST(MemberOrderTest, SortsAsWindowsListsAnNtfsFolder)
{
    std::vector<std::string> names = {"b.txt", "_x", "A.txt", "a.txt", "Zeta", "10", "2", "中文", "Ärger", "émile",
                                      "[1]", "~tilde", ".hidden"};
    std::sort(names.begin(), names.end(), StoredBefore);
    // Letters compare as capitals, so "b.txt" comes before "Zeta", and "[" and "_" follow Z.
    // Digits compare one by one: "10" is before "2".
    const std::vector<std::string> expected = {".hidden", "10", "2", "A.txt", "a.txt", "b.txt", "Zeta", "[1]",
                                               "_x", "~tilde", "Ärger", "émile", "中文"};
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace kom
