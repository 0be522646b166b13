#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

namespace fs = std::filesystem;

// A path whose last part names the item is split as typed, so that folder /
// name is the typed path (but for repeated separators) and nothing is
// resolved by text.
TEST(SplitPathTest, ANamedLastPartSplitsAsTyped)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        bool namesFolder;
    };
    const Case cases[] = {
        {"x.kom", "", "x.kom", false},
        {"dir/x.kom", "dir", "x.kom", false},
        {"dir//x.kom", "dir", "x.kom", false},
        {"/x.kom", "/", "x.kom", false},
        {"link/../x.kom", "link/..", "x.kom", false},
        {"./x.kom", ".", "x.kom", false},
        {"F/", "", "F", true},
        {"dir/F//", "dir", "F", true},
        {"...kom", "", "...kom", false},
        {"/dir/x", "/dir", "x", false},
        {"//x", "//", "x", false},
    };
    for (const Case& c : cases) {
        const SplitName split = SplitPath(c.path);
        EXPECT_EQ(split.folder, fs::path(c.folder)) << c.path;
        EXPECT_EQ(split.name, fs::path(c.name)) << c.path;
        EXPECT_EQ(split.namesFolder, c.namesFolder) << c.path;
        EXPECT_EQ(LastPart(c.path), fs::path(c.name)) << c.path;
    }
}

TEST(SplitPathTest, NamesFolderOnlyWhenTheLastPartGivesNoFileName)
{
    for (const char* path : {"x.kom/", "x.kom//", "x.kom/.", "x.kom/..", ".", "..", "/", "a/./"})
        EXPECT_TRUE(NamesFolderOnly(path)) << path;
    for (const char* path : {"x.kom", "a/x.kom", "...kom", "./x", "../x"})
        EXPECT_FALSE(NamesFolderOnly(path)) << path;
}

// "link/.." is the parent of the link's target, not the folder that holds
// the link: its name and place come from the real path.
TEST(SplitPathTest, DotsTakeNameAndPlaceFromTheRealPath)
{
    test::ScratchFolder scratch;
    const fs::path real = fs::canonical(scratch.path());
    fs::create_directories(real / "deep" / "target");
    fs::create_directory(real / "elsewhere");
    fs::create_directory_symlink(real / "deep" / "target", real / "elsewhere" / "link");

    struct Case {
        fs::path path;
        fs::path folder;
        fs::path name;
    };
    const Case cases[] = {
        {real / "elsewhere" / "link" / "..", real, "deep"},
        {real / "elsewhere" / "link" / ".", real / "deep", "target"},
        {real / "elsewhere" / "link" / "./", real / "deep", "target"},
        {real / "deep" / "target" / "..", real, "deep"},
        {"/", "/", ""},
    };
    for (const Case& c : cases) {
        const SplitName split = SplitPath(c.path);
        EXPECT_EQ(split.folder, c.folder) << c.path;
        EXPECT_EQ(split.name, c.name) << c.path;
        EXPECT_TRUE(split.namesFolder) << c.path;
    }
    EXPECT_THROW(SplitPath(real / "missing" / ".."), Error);
}

} // namespace
} // namespace kom
