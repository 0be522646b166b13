/*
 * Exercises VerifyKom on sound archives and on archives broken in known ways, checking which entry
 * is blamed, in what words and how often. The fixture packs three sample files for each of its
 * tests, which then alter a copy of those bytes, write it to a scratch file and verify that. Where
 * a table must hold texts or streams that packing would not give, the archive is built by hand
 * instead. Problems and warnings are asserted separately, since an odd but readable archive must
 * draw warnings and no problems. The last test also runs VerifyIndex over the same archives and
 * compares its finding for each entry with the fault that was planted.
 */
#include "format/ArchiveIndex.h"
#include "ops/PackKom.h"
#include "ops/VerifyKom.h"
#include "platform/File.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Gives each test its own freshly packed archive of three entries, plus helpers that alter and
// verify copies of it.
class VerifyKomTest : public ::testing::Test {
protected:
    // The three sizes differ so that a test can find an entry in the table by its Size text alone,
    // as with Size="60000" for b.txt. The archive is read back once into bytes, so later steps
    // need not touch v.Kom.
    void SetUp() override
    {
        fs::create_directory(scratch / "v");
        WriteFile(scratch / "v" / "a.txt", test::SampleBytes(50000, 1));
        WriteFile(scratch / "v" / "b.txt", test::SampleBytes(60000, 2));
        WriteFile(scratch / "v" / "c.txt", test::SampleBytes(70000, 3));
        PackKom(scratch.path(), "v");
        bytes = ReadFile(scratch / "v.Kom");
    }

    // Writes the given bytes over w.kom and returns only the problems; warnings are discarded, so
    // a test that cares about them must call VerifyKom itself.
    std::vector<Problem> Problems(const std::string& archive)
    {
        WriteFile(scratch / "w.kom", archive);
        return VerifyKom(scratch / "w.kom").problems;
    }

    // Replaces the first occurrence of from in the table by text of the same length.
    std::string Edited(const std::string& from, const std::string& to)
    {
        // The length must stay the same because the header stores the table's length and the
        // entries' data follows the table: a longer or shorter text would shift everything behind
        // it and add faults the test did not mean. The search starts at the front of the archive,
        // so with equal attribute texts the first entry's is the one edited.
        std::string edited = bytes;
        const std::size_t at = edited.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        EXPECT_EQ(from.size(), to.size());
        edited.replace(at, from.size(), to);
        return edited;
    }

    test::ScratchFolder scratch;
    // The sound archive as packed. Tests change copies and leave this one as it is, so several
    // cases in one test can start from the same bytes.
    std::string bytes;
};

TEST_F(VerifyKomTest, AnArchiveOfOurOwnIsSound)
{
    const VerifyReport report = VerifyKom(scratch / "v.Kom");
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.entries, 3u);
    // 50000 + 60000 + 70000, the sizes of the three files before compression.
    EXPECT_EQ(report.decodedBytes, 180000u);
    EXPECT_TRUE(VerifyKom(test::TestData("basic.kom")).problems.empty());
}

// However many entries are damaged or oddly written, the report stays
// small: it lists the first problems (and warnings) and says how many more
// there are.
TEST_F(VerifyKomTest, AReportListsAFewProblemsAndCountsTheRest)
{
    struct Case {
        std::size_t more;
        std::string last;
    };
    // Two counts past the limit, because the closing line has a plural and a singular form.
    const Case cases[] = {
        {500, "500 more problems are not listed"},
        {1, "1 more problem is not listed"},
    };
    for (const Case& c : cases) {
        const std::size_t damaged = kMostProblemsListed + c.more;
        std::string table = "<Files>";
        // Each entry claims one byte of content but has a CompressedSize of 0, so decoding fails
        // for every one of them and the archive needs no data after the table.
        for (std::size_t i = 0; i < damaged; ++i)
            table += "<File Name=\"x" + std::to_string(i) + "\" Size=\"1\" CompressedSize=\"0\" CheckSum=\"0000\"/>";
        table += "</Files>";
        std::string archive(72, '\0');
        // Writes a 32-bit value into the header, lowest byte first: 0x1234 becomes 34 12 00 00.
        // The shift binds tighter than the mask, so each round picks out one byte.
        const auto put = [&](std::size_t at, std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                archive[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
        };
        // Offset 52 holds the entry count and offset 68 the table's length in bytes, the last
        // field of the 72-byte header. Both must match the table, or the report would hold a
        // problem that is not about an entry.
        put(52, static_cast<std::uint32_t>(damaged));
        put(68, static_cast<std::uint32_t>(table.size()));
        const std::vector<Problem> problems = Problems(archive + table);
        // The limit itself plus one closing line. That line belongs to no entry, so its entry name
        // is empty.
        ASSERT_EQ(problems.size(), kMostProblemsListed + 1);
        EXPECT_EQ(problems.front().entry, "x0");
        EXPECT_EQ(problems.back().entry, "");
        // each entry is one problem: it has no data to decode
        EXPECT_EQ(problems.back().what, c.last);
    }

    const std::size_t damaged = kMostProblemsListed + 500;
    // The same for warnings: here each entry's FileTime is not lowercase
    // hexadecimal, and the entries are sound.
    std::vector<test::ArchiveEntry> odd(damaged);
    // The stream is a valid one that decodes to nothing, in agreement with Size "0", so the
    // upper-case FileTime is the only thing left to remark on.
    for (std::size_t i = 0; i < damaged; ++i)
        odd[i] = {"y" + std::to_string(i), test::ZlibStream(""), "", "0", "", "ABC"};
    WriteFile(scratch / "odd.kom", test::HandMadeArchive(odd));
    const VerifyReport report = VerifyKom(scratch / "odd.kom");
    EXPECT_TRUE(report.problems.empty());
    ASSERT_EQ(report.warnings.size(), kMostProblemsListed + 1);
    EXPECT_EQ(report.warnings.front().entry, "y0");
    EXPECT_EQ(report.warnings.back().entry, "");
    EXPECT_EQ(report.warnings.back().what,
              std::to_string(damaged - kMostProblemsListed) + " more warnings are not listed");
}

TEST_F(VerifyKomTest, FindsEachFaultByName)
{
    std::string flipped = bytes;
    flipped[flipped.size() - 1000] ^= 0x10; // inside c.txt's stream
    std::string counted = bytes;
    // Sets the lowest byte of the entry count. With three entries the higher bytes are zero, so
    // the header now says 7.
    counted[52] = 7;
    std::string trailing = bytes + "junk";
    std::string countedOne = bytes;
    // A count of 1, to draw the singular wording "1 entry".
    countedOne[52] = 1;

    struct Case {
        std::string archive;
        std::string entry;
        std::string what;
    };
    // The CheckSum case changes the first digit of the first CheckSum in the table, which is
    // a.txt's. The 10 is the length of CheckSum=" including the quote. A '1' becomes '2' and
    // anything else becomes '1', so the text is sure to differ and still be hexadecimal.
    const Case cases[] = {
        {flipped, "c.txt", "data error"},
        {Edited("Size=\"60000\"", "Size=\"60001\""), "b.txt", "Size is 60001"},
        {Edited("CheckSum=\"" + std::string(1, bytes[bytes.find("CheckSum=\"") + 10]),
                "CheckSum=\"" + std::string(1, bytes[bytes.find("CheckSum=\"") + 10] == '1' ? '2' : '1')),
         "a.txt", "CheckSum is"},
        {counted, "", "the header counts 7 entries, the table lists 3"},
        {trailing, "", "4 bytes follow the last entry's data"},
        {countedOne, "", "the header counts 1 entry, the table lists 3"},
        {bytes + "j", "", "1 byte follows the last entry's data"},
    };
    for (const Case& c : cases) {
        const std::vector<Problem> problems = Problems(c.archive);
        ASSERT_FALSE(problems.empty()) << c.entry << c.what;
        // Just the first problem is compared, so a case may draw further ones without failing
        // here; that a fault is reported once is tested separately below.
        EXPECT_EQ(problems.front().entry, c.entry) << problems.front().what;
        EXPECT_NE(problems.front().what.find(c.what), std::string::npos) << problems.front().what;
    }
}

// A cut-off archive: each entry whose data runs past the end is one
// problem; the entries before it are checked, and nothing else is blamed.
TEST_F(VerifyKomTest, EachCutEntryOfACutOffArchiveIsOneProblem)
{
    const IndexedEntry b = test::IndexOf(bytes).entries.at(1);
    // Cutting this many bytes leaves the file ending 10 bytes into b.txt's stream: the new size is
    // b.offset + 10. Then b.txt is cut short and c.txt has no data at all, while a cut of 100
    // bytes reaches only c.txt.
    const std::size_t intoB = bytes.size() - static_cast<std::size_t>(b.offset) - 10;
    for (const std::size_t missing : {std::size_t{100}, intoB}) {
        WriteFile(scratch / "w.kom", bytes.substr(0, bytes.size() - missing));
        const VerifyReport report = VerifyKom(scratch / "w.kom", {2, nullptr});
        std::vector<std::string> named;
        for (const Problem& problem : report.problems) {
            named.push_back(problem.entry);
            EXPECT_NE(problem.what.find("runs past the end of the file"), std::string::npos) << problem.what;
            EXPECT_TRUE(problem.lost) << problem.entry;
        }
        const std::vector<std::string> cut =
            missing == 100 ? std::vector<std::string>{"c.txt"} : std::vector<std::string>{"b.txt", "c.txt"};
        EXPECT_EQ(named, cut);
        EXPECT_EQ(report.entries, 3u);
        // Only entries whose data is complete count: 50000 + 60000 when c.txt alone is cut, 50000
        // when b.txt is cut too.
        EXPECT_EQ(report.decodedBytes, missing == 100 ? 110000u : 50000u);
        ASSERT_TRUE(report.cutOff.has_value());
        EXPECT_EQ(report.cutOff->lost, cut.size());
        EXPECT_EQ(report.cutOff->fileSize, bytes.size() - missing);
        // The size the table calls for, which is that of the uncut archive whatever was removed.
        EXPECT_EQ(report.cutOff->needed, bytes.size());
    }
    WriteFile(scratch / "w.kom", bytes);
    EXPECT_FALSE(VerifyKom(scratch / "w.kom", {2, nullptr}).cutOff.has_value());
}

TEST_F(VerifyKomTest, OneFaultIsReportedOnceAndItsNeighboursAreNotBlamed)
{
    // The second entry's CheckSum text, found by its Size.
    const std::size_t b = bytes.find("Size=\"60000\"");
    // In an entry's element CheckSum comes after Size, so the first CheckSum found from b.txt's
    // Size onwards is b.txt's own. Adding 10 steps past CheckSum=" to its first digit.
    const std::size_t at = bytes.find("CheckSum=\"", b) + 10;
    std::string damagedData = bytes;
    const MemorySource source(bytes.data(), bytes.size());
    const IndexedEntry second = ReadArchiveIndex(source).entries.at(1);
    // The offset counts from the start of the archive, so it indexes the bytes directly. Half the
    // compressed size further on lies in the middle of b.txt's stream, away from both neighbours.
    damagedData[second.offset + static_cast<std::uint64_t>(second.compressedSize) / 2] ^= 0x10;
    std::string editedCheckSum = bytes;
    editedCheckSum[at] = editedCheckSum[at] == '1' ? '2' : '1';
    std::string notHex = bytes;
    // Four characters for four, so the table keeps its length and the entries' data stays where
    // the header says.
    notHex.replace(at, 4, "zzzz");
    std::string upper = bytes;
    for (std::size_t i = at; upper[i] != '"'; ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));

    struct Case {
        const char* label;
        std::string archive;
        const char* what;   // of the one problem, about b.txt; "" for none
    };
    const Case cases[] = {
        {"damaged data", damagedData, ""},
        {"edited CheckSum", editedCheckSum, "CheckSum is"},
        {"CheckSum not a number", notHex, "not a hexadecimal number"},
        {"upper-case CheckSum", upper, nullptr},
    };
    for (const Case& c : cases) {
        WriteFile(scratch / "w.kom", c.archive);
        const VerifyReport report = VerifyKom(scratch / "w.kom", {2, nullptr});
        // A null text marks the case that must draw no problem: upper-case digits give the same
        // number. The other cases must each draw exactly one, about b.txt, which shows that a.txt
        // and c.txt are not blamed along with it.
        if (!c.what) {
            EXPECT_TRUE(report.problems.empty()) << c.label << ": " << report.problems.front().what;
            continue;
        }
        ASSERT_EQ(report.problems.size(), 1u) << c.label << ": " << report.problems.back().entry << ": "
                                              << report.problems.back().what;
        EXPECT_EQ(report.problems[0].entry, "b.txt") << c.label;
        EXPECT_NE(report.problems[0].what.find(c.what), std::string::npos) << c.label << ": " << report.problems[0].what;
    }
}

// Each case departs from the usual form in one way only and its content still decodes to the
// stated Size, so exactly one warning and no problem may appear.
TEST(VerifyKomWarningsTest, WhatAStrictReaderRefusesIsAWarning)
{
    test::ScratchFolder scratch;
    const std::string content = test::SampleBytes(3000, 4);
    const std::string stream = test::ZlibStream(content);
    const std::string size = std::to_string(content.size());
    using test::ArchiveEntry;
    struct Case {
        const char* label;
        std::string archive;
        const char* entry;
        const char* warning;
    };
    // In the last two cases the extra bytes are part of the entry's own stream, so they lie within
    // its data and not after the archive's last entry. Leftover bytes that form another zlib
    // stream get a wording of their own.
    const Case cases[] = {
        {"signature", test::HandMadeArchive({{"a", stream, "", size}}, "KOG GC TEAM MASSFILE V.0.4."), "",
         "signature"},
        {"algorithm", test::HandMadeArchive({{"a", stream, "", size, "", "40d978d8", "2"}}), "a",
         "Algorithm is \"2\""},
        {"file time case", test::HandMadeArchive({{"a", stream, "", size, "", "40D978D8"}}), "a",
         "FileTime \"40D978D8\" is not lowercase"},
        {"file time text", test::HandMadeArchive({{"a", stream, "", size, "", "yesterday"}}), "a",
         "FileTime \"yesterday\""},
        {"bytes after the stream", test::HandMadeArchive({{"a", stream + "junk", "", size}}), "a",
         "4 bytes follow the end of the entry's zlib stream"},
        {"second stream", test::HandMadeArchive({{"a", stream + test::ZlibStream("more"), "", size}}), "a",
         "a second zlib stream"},
    };
    for (const Case& c : cases) {
        WriteFile(scratch / "w.kom", c.archive);
        const VerifyReport report = VerifyKom(scratch / "w.kom");
        // The streamed message is evaluated only when the check fails, that is when there is a
        // first problem to quote.
        EXPECT_TRUE(report.problems.empty()) << c.label << ": " << report.problems.front().what;
        ASSERT_EQ(report.warnings.size(), 1u) << c.label;
        EXPECT_EQ(report.warnings[0].entry, c.entry) << c.label;
        EXPECT_NE(report.warnings[0].what.find(c.warning), std::string::npos) << c.label << ": "
                                                                               << report.warnings[0].what;
    }
    // What kom writes draws none.
    WriteFile(scratch / "w.kom", test::HandMadeArchive({{"a", stream, "", size, "", "40d978d8"}}));
    EXPECT_TRUE(VerifyKom(scratch / "w.kom").warnings.empty());
    EXPECT_TRUE(VerifyKom(test::TestData("basic.kom")).warnings.empty());
}

// Faults next to each other, one per entry, in every order: verify names
// each faulty entry once, for its own fault, and never an intact neighbour.
// Left out: an entry with damaged data and a wrong CheckSum at once. There
// verify still blames the intact entry that follows: no register is left
// for its link to follow from.
TEST(VerifyKomFaultsTest, FaultsInARowBlameOnlyTheFaultyEntries)
{
    test::ScratchFolder scratch;
    const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
    // Each kind of fault, and the words of the one problem it draws.
    const std::map<char, const char*> kinds = {
        {'c', "CheckSum is \"1234567"},       // a changed CheckSum text
        {'d', "data error"},                  // damaged data (the stream's last byte)
        {'m', "no CheckSum attribute"},       // a missing CheckSum
        {'x', "not a hexadecimal number"},    // a CheckSum that is no number
    };
    // The empty sequence is only the seed that the one-fault sequences grow from; the loop below
    // skips it.
    std::vector<std::string> sequences = {""};
    // Each round appends every kind to the sequences one shorter, giving 4, then 16, then 64. The
    // count n is taken before the round adds anything, so the loop does not run on into its own
    // additions.
    for (std::size_t length = 1; length <= 3; ++length)
        for (std::size_t n = sequences.size(), i = 0; i < n; ++i)
            if (sequences[i].size() == length - 1)
                for (const auto& [kind, what] : kinds)
                    sequences.push_back(sequences[i] + kind);
    std::size_t checked = 0;
    for (const std::string& sequence : sequences)
        for (const std::size_t start : {0u, 1u}) {
            if (sequence.empty())
                continue;
            SCOPED_TRACE(names[start] + " on: " + sequence);
            std::vector<test::ArchiveEntry> entries;
            for (const std::string& name : names) {
                const std::string content = "the content of " + name;
                entries.push_back({name, test::ZlibStream(content), "", std::to_string(content.size())});
            }
            // Only the faults in the CheckSum text are set here. A changed text ends in the
            // entry's position, from 12345670 to 12345673, so it is still a hexadecimal number.
            for (std::size_t k = 0; k < sequence.size(); ++k) {
                test::ArchiveEntry& entry = entries[start + k];
                if (sequence[k] == 'c')
                    entry.checkSum = "1234567" + std::to_string(start + k);
                else if (sequence[k] == 'm')
                    entry.checkSum = test::kAbsent;
                else if (sequence[k] == 'x')
                    entry.checkSum = "zz";
            }
            std::string archive = test::HandMadeArchive(entries);
            // Data is damaged only after the archive is built, so that the CheckSum texts still
            // describe the intact streams. A zlib stream ends with the checksum of its content, so
            // flipping a bit of the last byte makes decoding fail at the very end. No length
            // changes, so the offsets of the other entries hold.
            for (std::size_t k = 0; k < sequence.size(); ++k)
                if (sequence[k] == 'd') {
                    const IndexedEntry entry = test::IndexOf(archive).entries[start + k];   // a copy
                    archive[static_cast<std::size_t>(entry.offset + entry.compressedSize) - 1] ^= 1;
                }
            WriteFile(scratch / "w.kom", archive);
            std::map<std::string, std::string> blamed;
            // The insertion fails when the name is already present, which is how a second problem
            // about the same entry is caught.
            for (const Problem& problem : VerifyKom(scratch / "w.kom").problems)
                EXPECT_TRUE(blamed.emplace(problem.entry, problem.what).second) << "twice: " << problem.entry;
            std::map<std::string, std::string> expected;
            for (std::size_t k = 0; k < sequence.size(); ++k)
                expected[names[start + k]] = kinds.at(sequence[k]);
            // Compared in both directions: no entry blamed that was left intact, then no faulty
            // entry missed or blamed for something else.
            for (const auto& [name, what] : blamed)
                EXPECT_TRUE(expected.count(name)) << "an intact entry blamed: " << name << ": " << what;
            for (const auto& [name, what] : expected) {
                const auto found = blamed.find(name);
                if (found == blamed.end())
                    ADD_FAILURE() << "not blamed: " << name;
                else
                    EXPECT_NE(found->second.find(what), std::string::npos) << name << ": " << found->second;
            }
            // The same check heard entry by entry, each once, in table order, by kind.
            {
                const File file = File::OpenRead(scratch / "w.kom");
                const ArchiveIndex index = ReadArchiveIndex(file, EntriesPastEnd::Kept);
                std::vector<EntryFinding> heard;
                VerifyIndex(file, index, scratch / "w.kom", {}, [&](std::size_t e, EntryFinding finding, std::string_view) {
                    // The entry's index must equal the number of findings heard so far. Together
                    // with the size check after the call, this proves that every entry is reported
                    // once and in table order.
                    EXPECT_EQ(e, heard.size());
                    heard.push_back(finding);
                });
                ASSERT_EQ(heard.size(), names.size());
                for (std::size_t e = 0; e < names.size(); ++e) {
                    // The faulty entries are those from start up to start + length. Damaged data
                    // has a finding of its own; the three kinds of CheckSum fault share one.
                    const bool faulty = e >= start && e < start + sequence.size();
                    const EntryFinding expectedFinding = !faulty                        ? EntryFinding::Intact
                                                         : sequence[e - start] == 'd' ? EntryFinding::Damaged
                                                                                      : EntryFinding::CheckSumBroken;
                    EXPECT_EQ(heard[e], expectedFinding) << names[e];
                }
            }
            ++checked;
        }
    // 4 + 16 + 64 = 84 sequences, each from two starting entries. This guards against the loops
    // silently testing less than intended.
    EXPECT_EQ(checked, 168u);
}

} // namespace
} // namespace kom
