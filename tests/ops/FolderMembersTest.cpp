/*
 * Checks which files of a folder become archive members, which are left out, and what the user is
 * told about it. A case fills a scratch folder, then either asks for the bare listing through List
 * or runs a whole pack, unpack or update, and compares names, warnings and errors with the
 * expected ones. Patterns reach the listing by two ways, the exclude option and a .komignore file
 * in the folder, and several cases run both. Refusals arrive as a thrown Error whose path must
 * name the file at fault.
 */
#include "ops/ExtractKom.h"
#include "ops/FolderMembers.h"
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "ops/UpdateKom.h"
#include "platform/Error.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::IndexOf;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

// What one listing gave, kept in the order it arrived. Warnings keep only the file name, because
// the scratch folder in front of it is of no interest to a comparison.
struct Listed {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> warnings;   // file name, reason
};

// Runs ListMembers with a callback that collects warnings into the result. An Error passes
// straight through to the caller, and the refusal cases below rely on that.
Listed List(const fs::path& folder, const fs::path& archive, std::vector<std::string> exclude = {})
{
    Listed listed;
    OperationOptions options;
    options.exclude = std::move(exclude);
    // The callback holds a reference to the local result, so it may be called only while this
    // function runs; options is local too and ends with it.
    options.warn = [&](const Warning& warning) {
        listed.warnings.emplace_back(Utf8FromPath(warning.path.filename()), warning.reason);
    };
    for (const FolderMember& member : ListMembers(folder, archive, options))
        listed.names.push_back(member.name);
    return listed;
}

// For cases that care which files were warned of but not about the wording.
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
    // Comments, empty lines and lines of spaces give no pattern, and \r\n ends a line as \n does.
    // A # starts a comment only as the first character, so " #not a comment" stays a pattern with
    // its leading space. Backslashes are handed on unchanged: "\\#hash" still has its backslash in
    // the result.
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
    // The names split by source: a.txt.bak and notes.md fall to the ignore file, b.lua to the
    // option passed to List, and a.txt and keep.md to neither.
    for (const char* name : {"a.txt", "a.txt.bak", "b.lua", "notes.md", "keep.md"})
        WriteFile(data / name, name);
    fs::create_directory(data / "work");                      // excluded: no sub-folder warning either
    WriteFile(data / ".komignore", "# scratch files\n*.bak\nwork\n\nnotes.*\n");

    // Both sources apply together; a pattern given as an option does not switch the ignore file
    // off.
    const Listed listed = List(data, scratch / "data.Kom", {"*.lua"});
    EXPECT_EQ(listed.names, (std::vector<std::string>{"a.txt", "keep.md"}));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(listed.warnings.empty()) << listed.warnings.front().second;

    // The ignore file alone, and the patterns alone.
    EXPECT_EQ(List(data, scratch / "data.Kom").names, (std::vector<std::string>{"a.txt", "b.lua", "keep.md"}));
    fs::remove(data / ".komignore");
    // The sub-folder goes along with the ignore file, since after that no pattern covers it.
    fs::remove(data / "work");
    EXPECT_EQ(List(data, scratch / "data.Kom", {"*.bak", "*.md"}).names,
              (std::vector<std::string>{"a.txt", "b.lua"}));
    // With no patterns at all, every remaining file is a member, in name order.
    EXPECT_EQ(List(data, scratch / "data.Kom").names,
              (std::vector<std::string>{"a.txt", "a.txt.bak", "b.lua", "keep.md", "notes.md"}));
}

// The same lines, saved as the editors and shells of both systems save text.
TEST(FolderMembersTest, AnIgnoreFileIsReadInUtf8AndInUtf16WithAByteOrderMark)
{
    // The two bytes C3 A4 are one non-ASCII letter in UTF-8. It stands in a pattern as well as in
    // the comment, so a wrong decoding would leave that file among the members.
    const std::string lines = "# \xC3\xA4 scratch\r\n*.bak\r\n\xC3\xA4.txt\r\n";
    // Writes each unit byte by byte, so the result does not depend on the byte order of the
    // machine running the test. The unit 00E4 becomes E4 00 in little-endian and 00 E4 in
    // big-endian order.
    const auto utf16 = [&](bool little) {
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char16_t unit : Utf16FromUtf8(lines)) {
            const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
            // The braces build a string of exactly two characters, so the zero byte of an ASCII
            // unit is kept rather than ending the text.
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool read;   // false: refused, naming the file
    };
    // The refused cases are made from the good little-endian bytes: one loses its two-byte mark,
    // the other its last byte, which leaves an odd count.
    const Case cases[] = {
        {"UTF-8", lines, true},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + lines, true},
        {"UTF-16 LE with a byte-order mark", utf16(true), true},
        {"UTF-16 BE with a byte-order mark", utf16(false), true},
        {"UTF-16 LE without a byte-order mark", utf16(true).substr(2), false},
        {"UTF-16 LE cut in half a character", utf16(true).substr(0, utf16(true).size() - 1), false},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const fs::path data = scratch / "data";
        fs::create_directory(data);
        // The names are UTF-8 and go through PathFromUtf8, because a path built from plain char is
        // not read as UTF-8 on every system.
        for (const char* name : {"a.txt", "a.bak", "\xC3\xA4.txt"})
            WriteFile(data / PathFromUtf8(name), name);
        WriteFile(data / ".komignore", c.bytes);
        // Both outcomes are checked against c.read: a listing that returns fails the cases to be
        // refused, and an Error fails the ones to be read.
        try {
            const Listed listed = List(data, scratch / "data.Kom");
            EXPECT_TRUE(c.read) << c.what << ": read";
            EXPECT_EQ(listed.names, std::vector<std::string>{"a.txt"}) << c.what;
        } catch (const Error& error) {
            EXPECT_FALSE(c.read) << c.what << ": " << error.what();
            EXPECT_EQ(error.path(), data / ".komignore") << c.what;
        }
    }
}

// A .komignore whose patterns would take longer than their bound to match
// a file's name is refused, naming it, before any file is read.
TEST(FolderMembersTest, AnIgnoreFileTooCostlyToMatchIsRefusedNamingIt)
{
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    fs::create_directory(data);
    // The name has 243 characters, 3 + 236 + 4: long, to make matching expensive, yet below the
    // usual limit of 255 for one file name.
    WriteFile(data / ("N.q" + std::string(236, '0') + ".dat"), "x");
    std::string patterns;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    // The letters are the base-26 digits of i, so all 20000 patterns differ; i = 27 gives
    // "*[!b]N.qba[!a]*". None can match, since each wants a letter after "N.q" where the file has
    // a zero, so no early match cuts the work short.
    for (std::size_t i = 0; i < 20000; ++i)
        patterns += std::string("*[!") + letters[i % 26] + "]N.q" + letters[i / 26 % 26] + letters[i / 676 % 26] +
                    "[!" + letters[i / 17576 % 26] + "]*\n";
    WriteFile(data / ".komignore", patterns);
    try {
        List(data, scratch / "data.Kom");
        // Reached only if the listing succeeds. ADD_FAILURE records the failure without throwing,
        // so the handler below is not entered.
        ADD_FAILURE() << "listed";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), data / ".komignore");
        EXPECT_NE(std::string(error.what()).find("use fewer patterns"), std::string::npos) << error.what();
    }
}

// Patterns compare names as the system does: on Linux "*.bak" is not
// "*.BAK", on Windows it is.
TEST(FolderMembersTest, PatternsRespectLetterCaseWhereTheSystemDoes)
{
    // Runs the same check with the pattern from the option and from the ignore file; letter case
    // must be treated alike, and only the reported source may differ.
    for (const bool fromIgnoreFile : {false, true}) {
        ScratchFolder scratch;
        const fs::path data = scratch / "data";
        fs::create_directory(data);
        for (const char* name : {"a.bak", "B.BAK", "c.Bak", "d.txt"})
            WriteFile(data / name, name);
        if (fromIgnoreFile)
            WriteFile(data / ".komignore", "*.bak\n");
        std::vector<ExcludedFile> excluded;
        OperationOptions options;
        if (!fromIgnoreFile)
            options.exclude = {"*.bak"};
        std::vector<std::string> names;
        // The optional last argument collects each excluded file with the pattern that matched it
        // and where that pattern came from.
        for (const FolderMember& member : ListMembers(data, scratch / "data.Kom", options, &excluded))
            names.push_back(member.name);
        std::vector<std::string> left;
        for (const ExcludedFile& file : excluded) {
            left.push_back(file.name);
            EXPECT_EQ(file.pattern, "*.bak");
            EXPECT_EQ(file.fromIgnoreFile, fromIgnoreFile);
            EXPECT_EQ(file.path, data / file.name);
        }
#ifdef _WIN32
        EXPECT_EQ(names, std::vector<std::string>{"d.txt"}) << fromIgnoreFile;
        // The order ignores letter case: by plain byte values B.BAK would come before a.bak.
        EXPECT_EQ(left, (std::vector<std::string>{"a.bak", "B.BAK", "c.Bak"})) << fromIgnoreFile;
#else
        EXPECT_EQ(names, (std::vector<std::string>{"B.BAK", "c.Bak", "d.txt"})) << fromIgnoreFile;
        EXPECT_EQ(left, std::vector<std::string>{"a.bak"}) << fromIgnoreFile;
#endif
    }
}

// An archive may hold an entry named as the ignore file (any bytes can be
// an archive): unpacked, it steers the next pack and update, so each step
// says so, and names what it leaves out of the archive it replaces.
TEST(FolderMembersTest, AnIgnoreFileFromAnArchiveIsNamedAtEachStepItSteers)
{
    ScratchFolder scratch;
    // The archive's own ignore file covers config.xml, while b.bak falls only to the *.bak option
    // given later, so the two sources can be told apart in the reports.
    WriteFile(scratch / "g.kom", test::HandMadeArchive({{"a.txt", test::ZlibStream("a"), "", "1"},
                                                         {"config.xml", test::ZlibStream("<c/>"), "", "4"},
                                                         {".komignore", test::ZlibStream("config.*\n"), "", "9"},
                                                         {"b.bak", test::ZlibStream("b"), "", "1"}}));
    std::vector<std::pair<fs::path, std::string>> warnings;
    OperationOptions options;
    // Adds to one shared list across several operations, so the list has to be cleared before each
    // pack whose warnings are counted.
    options.warn = [&](const Warning& warning) { warnings.emplace_back(warning.path, warning.reason); };
    // ASSERT_LT leaves only this lambda when it fails, which is enough to keep the two lines after
    // it from indexing past the end.
    const auto said = [&](std::size_t i, const fs::path& path, const std::string& part) {
        ASSERT_LT(i, warnings.size());
        EXPECT_EQ(warnings[i].first, path);
        EXPECT_NE(warnings[i].second.find(part), std::string::npos) << warnings[i].second;
    };

    ExtractRequest request;
    request.archive = scratch / "g.kom";
    request.outputFolder = scratch / "g";
    const ExtractResult unpacked = ExtractKom(request);
    // The extraction hands its warnings back in its result, not through the callback above. The
    // count is asserted first because the next lines index the first element.
    ASSERT_EQ(unpacked.warnings.size(), 1u);
    EXPECT_EQ(unpacked.warnings[0].entry, ".komignore");
    EXPECT_NE(unpacked.warnings[0].what.find("it will steer what pack and update store from this folder"),
              std::string::npos)
        << unpacked.warnings[0].what;

    // update names the entry whose file is there but left out: excluded,
    // kept, or dropped with --delete.
    for (const bool dropMissing : {false, true}) {
        options.exclude = {"*.bak"};
        // A preview must leave g.kom as it is: the second round and the pack below still expect
        // config.xml and b.bak in it.
        const UpdateReport report = PreviewUpdate(scratch / "g.kom", scratch / "g", options, {dropMissing});
        std::vector<std::tuple<std::string, UpdateReport::Action, bool>> items;
        for (const UpdateReport::Item& item : report.items)
            items.emplace_back(item.name, item.action, item.excluded);
        // The flag changes only the action expected for an entry without a usable file: NoFile
        // without it, Dropped with it. Items come in the archive's entry order.
        const UpdateReport::Action gone = dropMissing ? UpdateReport::Action::Dropped : UpdateReport::Action::NoFile;
        EXPECT_EQ(items, (std::vector<std::tuple<std::string, UpdateReport::Action, bool>>{
                             {"a.txt", UpdateReport::Action::Kept, false},
                             {"config.xml", gone, true},
                             {".komignore", gone, false},   // the ignore file is never a member, nor "excluded"
                             {"b.bak", gone, true}}))
            << dropMissing;
    }

    // pack names each file left out that the archive it replaces holds.
    warnings.clear();
    // The second pattern matches no file and must cause no warning; the message has to quote the
    // pattern that did match.
    options.exclude = {"*.bak", "none"};
    PackKomTo(scratch / "g", scratch / "g.kom", options);
    // Two warnings for two files, in name order rather than entry order: b.bak comes first
    // although config.xml stands earlier in the archive.
    ASSERT_EQ(warnings.size(), 2u);
    said(0, scratch / "g" / "b.bak", "left out by the --exclude pattern \"*.bak\"; g.kom holds it as an entry");
    said(1, scratch / "g" / "config.xml",
         "left out by the pattern \"config.*\" of .komignore; g.kom holds it as an entry, and the archive written "
         "now will not");
    // The next pack replaces an archive without them: nothing to say.
    warnings.clear();
    PackKomTo(scratch / "g", scratch / "g.kom", options);
    EXPECT_TRUE(warnings.empty()) << warnings.front().second;
    std::vector<std::string> names;
    for (const IndexedEntry& entry : IndexOf(ReadFile(scratch / "g.kom")).entries)
        names.emplace_back(entry.name);
    // The ignore file is gone from the archive as well, although it was an entry before and still
    // lies in the folder.
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
}

TEST(FolderMembersTest, AnIgnoreFileThatCannotBeReadFailsTheListing)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data");
    WriteFile(scratch / "data" / "a", "a");
    // A folder under that name cannot be read as text on either system, with no need to play with
    // permissions. Going on without the patterns would pack files the user meant to leave out.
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
    // Seven names, of which the warning below counts five; a.txt is the plain file among them.
    for (const char* name : {"a.txt", "a.txt~", ".a.txt.swp", "Thumbs.db", "Desktop.ini", ".DS_Store", "b.swp"})
        WriteFile(data / name, name);

    const Listed listed = List(data, scratch / "data.Kom");
    EXPECT_EQ(listed.names.size(), 7u);                       // nothing is left out
    ASSERT_EQ(listed.warnings.size(), 1u);
    // A single warning speaks for all the leftovers, so it carries the folder's path instead of a
    // file's.
    EXPECT_EQ(listed.warnings[0].first, "data");
    // The text names the first three and shortens the rest. The order ignores case, which puts
    // .a.txt.swp before .DS_Store.
    EXPECT_EQ(listed.warnings[0].second,
              "5 files look like an editor's or the system's leftovers and are packed (.a.txt.swp, .DS_Store, "
              "a.txt~, ...); leave such files out with --exclude PATTERN or a .komignore file in the folder");

    // Any pattern, even one that leaves nothing out, says the user has chosen.
    EXPECT_TRUE(List(data, scratch / "data.Kom", {"*.none"}).warnings.empty());
    // An ignore file holding only a comment yields no pattern, yet its presence alone silences the
    // warning.
    WriteFile(data / ".komignore", "# nothing\n");
    EXPECT_TRUE(List(data, scratch / "data.Kom").warnings.empty());
}

TEST(FolderMembersTest, KomsOwnTemporaryFilesAreNeverMembers)
{
    ScratchFolder scratch;
    const fs::path data = scratch / "data";
    fs::create_directory(data);
    WriteFile(data / "a.txt", "a");
    // Guards against too broad a rule: a leading dot alone must not make a file count as
    // temporary.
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
        // Each temporary file gets its own warning, and either order is accepted.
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

    // The first pack has nothing to warn of, as inside.kom does not exist yet when the folder is
    // listed.
    PackKomTo(data, data / "inside.kom", options);
    const std::string first = ReadFile(data / "inside.kom");
    EXPECT_TRUE(warned.empty());
    // Now the target lies in the folder being packed. Taken as a member, it would put the old
    // archive inside the new one, and the file would grow with each pack.
    PackKomTo(data, data / "inside.kom", options);
    const std::string second = ReadFile(data / "inside.kom");
    EXPECT_EQ(warned, std::vector<std::string>{"inside.kom"});
    ASSERT_EQ(second.size(), first.size());
    // Leaves out the four bytes at offsets 64 to 67 and compares all the others.
    EXPECT_EQ(second.substr(0, 64) + second.substr(68), first.substr(0, 64) + first.substr(68)); // but the table time
    EXPECT_EQ(IndexOf(second).entries.size(), 2u);

    warned.clear();
    // Nothing changed in the folder, so the update must not write at all. That is why the next
    // comparison covers the whole file, including the four bytes skipped above.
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
    // A check by name or path would miss this link and pack the archive into its own successor.
    fs::create_hard_link(scratch / "game.kom", data / "copy of game.kom");   // the same file, another name
    WriteFile(data / "other.kom", ReadFile(scratch / "game.kom"));           // the same bytes, another file

    const Listed listed = List(data, scratch / "game.kom");
    // Only the link is skipped; equal content does not make other.kom the archive. With a target
    // that does not exist, as in the last check, the link is an ordinary member too, which gives
    // three.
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
    // Two spellings of one file. The second goes through "..", so comparing path text would not
    // find that it is a member.
    for (const fs::path& target : {data / "a", data / ".." / "data" / "a"}) {
        try {
            PackKomTo(data, target);
            ADD_FAILURE() << "packed over " << target;
        } catch (const Error& error) {
            // The error must carry the target as the caller wrote it. Paths compare by their text
            // parts, so a tidied form of the second spelling would fail here.
            EXPECT_EQ(error.path(), target);
            EXPECT_NE(std::string(error.what()).find("folder's own file \"a\""), std::string::npos) << error.what();
        }
        // Checked after each attempt, since a refusal that comes after writing has begun would
        // already have cost the user the file.
        EXPECT_EQ(ReadFile(data / "a"), "the user's own file");
        EXPECT_EQ(test::FolderNames(data), (std::vector<std::string>{"a", "b"}));   // no temporary file either
    }
}

} // namespace
} // namespace kom
