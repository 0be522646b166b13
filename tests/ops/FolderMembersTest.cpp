#include "ops/FolderMembers.h"
#include "ops/PackKom.h"
#include "ops/UpdateKom.h"
#include "platform/Error.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <utility>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::IndexOf;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

struct Listed {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> warnings;   // file name, reason
};

Listed List(const fs::path& folder, const fs::path& archive, std::vector<std::string> exclude = {})
{
    Listed listed;
    OperationOptions options;
    options.exclude = std::move(exclude);
    options.warn = [&](const Warning& warning) {
        listed.warnings.emplace_back(Utf8FromPath(warning.path.filename()), warning.reason);
    };
    for (const FolderMember& member : ListMembers(folder, archive, options))
        listed.names.push_back(member.name);
    return listed;
}

std::vector<std::string> WarnedNames(const Listed& listed)
{
    std::vector<std::string> names;
    for (const auto& warning : listed.warnings)
        names.push_back(warning.first);
    return names;
}

TEST(FolderMembersTest, IgnoreFileLines)
{
    struct Case {
        std::string text;
        std::vector<std::string> patterns;
    };
    const Case cases[] = {
        {"", {}},
        {"*.bak\n", {"*.bak"}},
        {"*.bak", {"*.bak"}},                                  // no line end at the end
        {"# editor files\n*~\n\n   \n.*.swp\r\n", {"*~", ".*.swp"}},
        {"\xEF\xBB\xBF" "Thumbs.db\r\ndesktop.ini\r\n", {"Thumbs.db", "desktop.ini"}},   // as Notepad saves it
        {"notes.txt  \t\n", {"notes.txt"}},                    // spaces at the end are a slip
        {"ends in space\\ \n", {"ends in space\\ "}},          // unless escaped
        {"\\#hash\n #not a comment\n", {"\\#hash", " #not a comment"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IgnorePatterns(c.text), c.patterns) << c.text;
}

TEST(FolderMembersTest, ExcludedFilesAndTheIgnoreFileAreLeftOutWithoutAWord)
{
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    fs::create_directory(data);
    for (const char* name : {"a.txt", "a.txt.bak", "b.lua", "notes.md", "keep.md"})
        WriteFile(data / name, name);
    fs::create_directory(data / "work");                      // excluded: no sub-folder warning either
    WriteFile(data / ".komignore", "# scratch files\n*.bak\nwork\n\nnotes.*\n");

    const Listed listed = List(data, scratch / "data.Kom", {"*.lua"});
    EXPECT_EQ(listed.names, (std::vector<std::string>{"a.txt", "keep.md"}));
    EXPECT_TRUE(listed.warnings.empty()) << listed.warnings.front().second;

    // The ignore file alone, and the patterns alone.
    EXPECT_EQ(List(data, scratch / "data.Kom").names, (std::vector<std::string>{"a.txt", "b.lua", "keep.md"}));
    fs::remove(data / ".komignore");
    fs::remove(data / "work");
    EXPECT_EQ(List(data, scratch / "data.Kom", {"*.bak", "*.md"}).names,
              (std::vector<std::string>{"a.txt", "b.lua"}));
    EXPECT_EQ(List(data, scratch / "data.Kom").names,
              (std::vector<std::string>{"a.txt", "a.txt.bak", "b.lua", "keep.md", "notes.md"}));
}

TEST(FolderMembersTest, AnIgnoreFileThatCannotBeReadFailsTheListing)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data");
    WriteFile(scratch / "data" / "a", "a");
    fs::create_directory(scratch / "data" / ".komignore");
    try {
        List(scratch / "data", scratch / "data.Kom");
        ADD_FAILURE() << "a folder was read as the ignore file";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), scratch / "data" / ".komignore");
    }
}

TEST(FolderMembersTest, LeftoversAreWarnedOfOnceUnlessPatternsWereGiven)
{
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    fs::create_directory(data);
    for (const char* name : {"a.txt", "a.txt~", ".a.txt.swp", "Thumbs.db", "Desktop.ini", ".DS_Store", "b.swp"})
        WriteFile(data / name, name);

    const Listed listed = List(data, scratch / "data.Kom");
    EXPECT_EQ(listed.names.size(), 7u);                       // nothing is left out
    ASSERT_EQ(listed.warnings.size(), 1u);
    EXPECT_EQ(listed.warnings[0].first, "data");
    EXPECT_EQ(listed.warnings[0].second,
              "5 files look like an editor's or the system's leftovers and are packed (.a.txt.swp, .DS_Store, "
              "a.txt~, ...); leave such files out with --exclude PATTERN or a .komignore file in the folder");

    // Any pattern, even one that leaves nothing out, says the user has chosen.
    EXPECT_TRUE(List(data, scratch / "data.Kom", {"*.none"}).warnings.empty());
    WriteFile(data / ".komignore", "# nothing\n");
    EXPECT_TRUE(List(data, scratch / "data.Kom").warnings.empty());
}

TEST(FolderMembersTest, KomsOwnTemporaryFilesAreNeverMembers)
{
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    fs::create_directory(data);
    WriteFile(data / "a.txt", "a");
    WriteFile(data / ".notes.txt", "a user's hidden file");
    {
        // What a killed kom leaves: names made by TempFile itself.
        TempFile unpacking = TempFile::Create(data, "kom-unpack", data / "a.txt");
        TempFile packing = TempFile::Create(data, "data.Kom", data / "data.Kom");
        const std::string left1 = Utf8FromPath(unpacking.path().filename());
        const std::string left2 = Utf8FromPath(packing.path().filename());
        const Listed listed = List(data, scratch / "data.Kom");
        EXPECT_EQ(listed.names, (std::vector<std::string>{".notes.txt", "a.txt"}));
        ASSERT_EQ(listed.warnings.size(), 2u);
        for (const auto& warning : listed.warnings) {
            EXPECT_TRUE(warning.first == left1 || warning.first == left2) << warning.first;
            EXPECT_NE(warning.second.find("kom's temporary files"), std::string::npos) << warning.second;
        }
    }
}

TEST(FolderMembersTest, TheArchiveInsideItsFolderIsNotAMemberAndAPackTwiceGivesTheSameArchive)
{
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    fs::create_directory(data);
    WriteFile(data / "a.txt", "a");
    WriteFile(data / "b.txt", test::SampleBytes(100000, 7));
    std::vector<std::string> warned;
    OperationOptions options;
    options.warn = [&](const Warning& warning) { warned.push_back(Utf8FromPath(warning.path.filename())); };

    PackKomTo(data, data / "inside.kom", options);
    const std::string first = ReadFile(data / "inside.kom");
    EXPECT_TRUE(warned.empty());
    PackKomTo(data, data / "inside.kom", options);
    const std::string second = ReadFile(data / "inside.kom");
    EXPECT_EQ(warned, std::vector<std::string>{"inside.kom"});
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second.substr(0, 64) + second.substr(68), first.substr(0, 64) + first.substr(68)); // but the table time
    EXPECT_EQ(IndexOf(second).entries.size(), 2u);

    warned.clear();
    const UpdateReport report = UpdateKom(data / "inside.kom", data, options);
    EXPECT_FALSE(report.rewritten);
    EXPECT_EQ(warned, std::vector<std::string>{"inside.kom"});
    EXPECT_EQ(ReadFile(data / "inside.kom"), second);
    EXPECT_EQ(test::FolderNames(data), (std::vector<std::string>{"a.txt", "b.txt", "inside.kom"}));
}

TEST(FolderMembersTest, TheArchiveIsFoundByIdentityWhateverNameReachesIt)
{
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    fs::create_directory(data);
    WriteFile(data / "a.txt", "a");
    PackKomTo(data, scratch / "game.kom");
    fs::create_hard_link(scratch / "game.kom", data / "copy of game.kom");   // the same file, another name
    WriteFile(data / "other.kom", ReadFile(scratch / "game.kom"));           // the same bytes, another file

    const Listed listed = List(data, scratch / "game.kom");
    EXPECT_EQ(listed.names, (std::vector<std::string>{"a.txt", "other.kom"}));
    EXPECT_EQ(WarnedNames(listed), std::vector<std::string>{"copy of game.kom"});
    // A target that does not exist yet is no member.
    EXPECT_EQ(List(data, scratch / "new.kom").names.size(), 3u);
}

TEST(FolderMembersTest, AFileOfTheFolderThatIsNotAnArchiveIsNeverReplacedByTheArchive)
{
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    fs::create_directory(data);
    WriteFile(data / "a", "the user's own file");
    WriteFile(data / "b", "b");
    for (const fs::path& target : {data / "a", data / ".." / "data" / "a"}) {
        try {
            PackKomTo(data, target);
            ADD_FAILURE() << "packed over " << target;
        } catch (const Error& error) {
            EXPECT_EQ(error.path(), target);
            EXPECT_NE(std::string(error.what()).find("folder's own file \"a\""), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadFile(data / "a"), "the user's own file");
        EXPECT_EQ(test::FolderNames(data), (std::vector<std::string>{"a", "b"}));   // no temporary file either
    }
}

} // namespace
} // namespace kom
