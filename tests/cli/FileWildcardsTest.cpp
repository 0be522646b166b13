#include "cli/FileWildcards.h"

#include "platform/Error.h"
#include "platform/Utf8Path.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kom::cli {
namespace {

using Names = std::vector<std::string>;

class FileWildcardsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Made in an order that is neither the listed nor the sorted one.
        for (const char* name : {"c.KOM", "a.kom", "B.kom", "中文.kom", "a.kom.bak", ".hidden.kom", "notes",
                                 "a[1].kom", "a1.kom", "ab"})
            test::WriteFile(scratch / PathFromUtf8(name), "x");
        std::filesystem::create_directory(scratch / "sub");
        test::WriteFile(scratch / "sub" / "d.kom", "x");
    }

    test::ScratchFolder scratch;
    test::CurrentFolder here{scratch.path()};
};

TEST_F(FileWildcardsTest, AWildcardStandsForTheMatchingNamesInTheOrderWindowsListsThem)
{
    struct Case {
        std::string operand;
        Names names;
    };
    const Case cases[] = {
        // Letters in either case; "." first is no hidden name; sorted as on NTFS.
        {"*.kom", {".hidden.kom", "a.kom", "a1.kom", "a[1].kom", "B.kom", "c.KOM", "中文.kom"}},
        {"?.kom", {"a.kom", "B.kom", "c.KOM"}},
        {"a[1]*", {"a[1].kom"}},                        // "[" is itself, not a set
        {"a?.kom", {"a1.kom"}},
        {"*.kom.*", {".hidden.kom", "a.kom", "a.kom.bak", "a1.kom", "a[1].kom", "B.kom", "c.KOM", "中文.kom"}},
        {"no*s", {"notes"}},
        {"a*.*", {"a.kom", "a.kom.bak", "a1.kom", "ab", "a[1].kom"}},   // ".*": also no extension
        {"sub/*.kom", {"sub/d.kom"}},                   // the folder part as typed
        {"./su?", {"./sub"}},                           // folders too
        {"中*", {"中文.kom"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(HoldsFileWildcard(c.operand)) << c.operand;
        EXPECT_EQ(NamesMatching(c.operand), c.names) << c.operand;
    }
}

TEST_F(FileWildcardsTest, AWildcardThatMatchesNothingIsAnErrorNamingIt)
{
    for (const std::string operand : {"*.kox", "sub/??.kom", "x?"}) {
        try {
            NamesMatching(operand);
            ADD_FAILURE() << operand << " matched";
        } catch (const Error& error) {
            EXPECT_EQ(Utf8FromPath(error.path()), operand);
            EXPECT_EQ(error.reason(), "no file matches it");
        }
    }
    // A folder that is not there is named by the listing's own error.
    EXPECT_THROW(NamesMatching("missing/*.kom"), Error);
}

TEST_F(FileWildcardsTest, OnlyTheLastPartMayHoldAWildcard)
{
    EXPECT_FALSE(HoldsFileWildcard("a.kom"));
    EXPECT_FALSE(HoldsFileWildcard("a[1].kom"));
    EXPECT_TRUE(HoldsFileWildcard("sub/*"));
    EXPECT_THROW(HoldsFileWildcard("s*b/d.kom"), UsageError);
    EXPECT_THROW(HoldsFileWildcard("?/*.kom"), UsageError);
#ifdef _WIN32
    // The "?" of an extended path's prefix is no wildcard.
    EXPECT_FALSE(HoldsFileWildcard("\\\\?\\C:\\a.kom"));
    EXPECT_TRUE(HoldsFileWildcard("\\\\?\\C:\\*.kom"));
    EXPECT_FALSE(HoldsFileWildcard("\\??\\C:\\a.kom"));
    EXPECT_THROW(HoldsFileWildcard("s*b\\d.kom"), UsageError);
    EXPECT_TRUE(HoldsFileWildcard("Z:*.kom"));
#endif
}

// Which operands are names of files on disk, command by command: never an
// entry's name or pattern.
TEST_F(FileWildcardsTest, OnlyOperandsThatNameFilesOnDiskAreExpanded)
{
    struct Case {
        const char* command;
        Names operands;
        Names expanded;
    };
    const Case cases[] = {
        {"verify", {"?.kom", "sub/*"}, {"a.kom", "B.kom", "c.KOM", "sub/d.kom"}},
        {"unpack", {"a1*"}, {"a1.kom"}},
        {"pack", {"su?"}, {"sub"}},
        {"add", {"a1.*", "?.kom", "sub/*"}, {"a1.kom", "a.kom", "B.kom", "c.KOM", "sub/d.kom"}},
        {"list", {"a1*", "*.kom"}, {"a1.kom", "*.kom"}},
        {"extract", {"a1*", "?.kom", "*"}, {"a1.kom", "?.kom", "*"}},
        {"cat", {"a1*", "*.kom"}, {"a1.kom", "*.kom"}},
        {"delete", {"a1*", "*"}, {"a1.kom", "*"}},
        {"rename", {"a1*", "b*", "c*"}, {"a1.kom", "b*", "c*"}},
        {"update", {"a1*", "su?"}, {"a1.kom", "sub"}},
        {"diff", {"a1*", "su?"}, {"a1.kom", "sub"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandFileOperands(*FindCommand(c.command), c.operands), c.expanded) << c.command;
}

TEST_F(FileWildcardsTest, SeveralNamesWhereOneIsTakenAreAUsageErrorAndNothingMatchingIsAnError)
{
    try {
        ExpandFileOperands(*FindCommand("list"), {"?.kom"});
        ADD_FAILURE() << "list took three archives";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "?.kom matches 3 files, but list takes one there");
    }
    EXPECT_THROW(ExpandFileOperands(*FindCommand("diff"), {"a.kom", "*.kom"}), UsageError);
    // Every operand is expanded before any is used: a later one that matches
    // nothing stops the whole command.
    EXPECT_THROW(ExpandFileOperands(*FindCommand("verify"), {"a.kom", "*.kox"}), Error);
}

} // namespace
} // namespace kom::cli
