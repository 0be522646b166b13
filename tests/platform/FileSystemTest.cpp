// The file and folder services through a folder whose path is longer than
// 300 characters: on Windows every one of them must reach the system in the
// extended form, and a listing must never show another folder.
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"
#include "support/TestFiles.h"
#include "support/WindowsPathLimit.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::CurrentFolder;

// Three levels of 100 characters, some of them Chinese.
fs::path Levels()
{
    fs::path levels;
    for (int i = 1; i <= 3; ++i)
        levels /= PathFromUtf8("层" + std::to_string(i) + "-" + std::string(100 - 3, 'd'));
    return levels;
}

// Names of what ListFolder finds, sorted, each with its kind and size.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> lines;
    for (const FolderItem& item : ListFolder(folder)) {
        EXPECT_EQ(item.path.parent_path(), folder);
        const char* kind = item.kind == FolderItem::Kind::RegularFile ? "file"
                           : item.kind == FolderItem::Kind::Folder    ? "folder"
                                                                       : "other";
        lines.push_back(Utf8FromPath(item.path.filename()) + " " + kind + " " + std::to_string(item.size));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every service, through deep = (the working folder) / Levels().
void UseEveryServiceThrough(const fs::path& deep)
{

    CreateFolders(deep / "sub");
    CreateFolders(deep); // already there: fine
    EXPECT_TRUE(IsFolder(deep));
    EXPECT_TRUE(IsFolder(deep / "sub"));

    test::CreateLongPathFile(deep / "member.dat", "member bytes");
    EXPECT_THROW(File::CreateNew(deep / "member.dat"), Error); // never opens a file that is there
    EXPECT_EQ(test::ReadLongPathFile(deep / "member.dat"), "member bytes");
    EXPECT_FALSE(IsFolder(deep / "member.dat"));
    EXPECT_TRUE(NameInUse(deep / "member.dat"));
    EXPECT_FALSE(NameInUse(deep / "nothing.dat"));

    // A committed temporary file becomes its target, also over an existing
    // one; one that is dropped leaves nothing.
    const fs::path target = deep / PathFromUtf8("目标.dat");
    for (const std::string& content : {"first", "second, longer"}) {
        TempFile temp = TempFile::Create(deep, "目标.dat", target);
        temp.file().Write(content.data(), content.size());
        temp.CommitAs(target);
        EXPECT_EQ(test::ReadLongPathFile(target), content);
    }
    {
        TempFile dropped = TempFile::Create(deep, "kom-test", target);
        EXPECT_TRUE(NameInUse(dropped.path()));
    }

    const std::vector<std::string> expected = {"member.dat file 12", "sub folder 0", "目标.dat file 14"};
    EXPECT_EQ(Listing(deep), expected);
    // The size and time come with the listing, the time as the file's own
    // (written just now, not in another century).
    for (const FolderItem& item : ListFolder(deep))
        if (item.kind == FolderItem::Kind::RegularFile)
            EXPECT_LT(std::llabs(item.lastWrite - static_cast<std::int64_t>(std::time(nullptr))), 24 * 3600)
                << Utf8FromPath(item.path);

    RemoveFile(deep / "member.dat");
    EXPECT_FALSE(NameInUse(deep / "member.dat"));

    // A long relative path is taken from the current folder.
    const SplitName split = SplitPath(Levels() / PathFromUtf8("目标.dat"));
    EXPECT_EQ(split.folder, Levels());
    EXPECT_EQ(split.name, PathFromUtf8("目标.dat"));
    EXPECT_EQ(test::ReadLongPathFile(split.folder / split.name), "second, longer");
    EXPECT_TRUE(IsFolder(Levels()));
    EXPECT_EQ(Listing(Levels()).size(), 2u);

    // Failures name the path as it was given.
    try {
        File::OpenRead(deep / "missing.dat");
        ADD_FAILURE() << "a missing file was opened";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), deep / "missing.dat");
        EXPECT_EQ(std::string(error.what()).find("\\\\?\\"), std::string::npos) << error.what();
    }
    try {
        CreateFolders(target / "under a file");
        ADD_FAILURE() << "a folder was made under a file";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), target / "under a file");
    }
    try {
        ListFolder(deep / "missing");
        ADD_FAILURE() << "a missing folder was listed";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), deep / "missing");
    }
    EXPECT_FALSE(IsFolder(deep / "missing"));
}

TEST(FileSystemTest, EveryServiceWorksThroughAFolderPastThreeHundredCharacters)
{
    test::ScratchFolder scratch;
    // The working folder holds a file of its own, which no listing may show.
    test::WriteFile(scratch / "decoy.txt", "not in the long folder");
    const CurrentFolder inside(scratch.path());
    const fs::path deep = scratch / Levels();
    ASSERT_GT(deep.native().size(), 300u);
    UseEveryServiceThrough(deep);
}

#ifdef _WIN32
// The same where Windows' long paths are switched off, as they are by
// default: no call may hand the system a long path in its plain form.
TEST(FileSystemTest, WithoutLongPathsSwitchedOnEveryServiceStillWorks)
{
    test::ScratchFolder scratch;
    test::WriteFile(scratch / "decoy.txt", "not in the long folder");
    const CurrentFolder inside(scratch.path());
    const fs::path deep = scratch / Levels();
    const test::WindowsPathLimit limit;
    ASSERT_EQ(GetFileAttributesW(deep.c_str()), INVALID_FILE_ATTRIBUTES) << "the limit is in place";
    ASSERT_EQ(test::WindowsPathLimit::Refused(), 1u);
    UseEveryServiceThrough(deep);
    EXPECT_EQ(test::WindowsPathLimit::Refused(), 1u) << "calls with a long path in its plain form";
}
#endif

} // namespace
} // namespace kom
