#include "ops/PackKom.h"
#include "ops/VerifyKom.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class VerifyKomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(scratch / "v");
        WriteFile(scratch / "v" / "a.txt", test::SampleBytes(50000, 1));
        WriteFile(scratch / "v" / "b.txt", test::SampleBytes(60000, 2));
        WriteFile(scratch / "v" / "c.txt", test::SampleBytes(70000, 3));
        PackKom(scratch.path(), "v");
        bytes = ReadFile(scratch / "v.Kom");
    }

    std::vector<Problem> Problems(const std::string& archive)
    {
        WriteFile(scratch / "w.kom", archive);
        return VerifyKom(scratch / "w.kom").problems;
    }

    // Replaces the first occurrence of from in the table by text of the same length.
    std::string Edited(const std::string& from, const std::string& to)
    {
        std::string edited = bytes;
        const std::size_t at = edited.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        EXPECT_EQ(from.size(), to.size());
        edited.replace(at, from.size(), to);
        return edited;
    }

    test::ScratchFolder scratch;
    std::string bytes;
};

TEST_F(VerifyKomTest, AnArchiveOfOurOwnIsSound)
{
    const VerifyReport report = VerifyKom(scratch / "v.Kom");
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.entries, 3u);
    EXPECT_EQ(report.decodedBytes, 180000u);
    EXPECT_TRUE(VerifyKom(test::TestData("basic.kom")).problems.empty());
}

// However many entries are damaged, the report stays small: it lists the
// first problems and says how many more there are.
TEST_F(VerifyKomTest, AReportListsAFewProblemsAndCountsTheRest)
{
    const std::size_t damaged = kMostProblemsListed + 500;
    std::string table = "<Files>";
    for (std::size_t i = 0; i < damaged; ++i)
        table += "<File Name=\"x" + std::to_string(i) + "\" Size=\"1\" CompressedSize=\"0\" CheckSum=\"0000\"/>";
    table += "</Files>";
    std::string archive(72, '\0');
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            archive[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put(52, static_cast<std::uint32_t>(damaged));
    put(68, static_cast<std::uint32_t>(table.size()));
    const std::vector<Problem> problems = Problems(archive + table);
    ASSERT_EQ(problems.size(), kMostProblemsListed + 1);
    EXPECT_EQ(problems.front().entry, "x0");
    EXPECT_EQ(problems.back().entry, "");
    // each entry is one problem: it has no data to decode
    EXPECT_EQ(problems.back().what, std::to_string(damaged - kMostProblemsListed) + " more problems are not listed");
}

TEST_F(VerifyKomTest, FindsEachFaultByName)
{
    std::string flipped = bytes;
    flipped[flipped.size() - 1000] ^= 0x10; // inside c.txt's stream
    std::string counted = bytes;
    counted[52] = 7;
    std::string trailing = bytes + "junk";

    struct Case {
        std::string archive;
        std::string entry;
        std::string what;
    };
    const Case cases[] = {
        {flipped, "c.txt", ""},
        {Edited("Size=\"60000\"", "Size=\"60001\""), "b.txt", "Size is 60001"},
        {Edited("CheckSum=\"" + std::string(1, bytes[bytes.find("CheckSum=\"") + 10]),
                "CheckSum=\"" + std::string(1, bytes[bytes.find("CheckSum=\"") + 10] == '1' ? '2' : '1')),
         "a.txt", "CheckSum is"},
        {counted, "", "the header counts 7 entries, the table lists 3"},
        {trailing, "", "4 bytes follow the last entry's data"},
    };
    for (const Case& c : cases) {
        const std::vector<Problem> problems = Problems(c.archive);
        ASSERT_FALSE(problems.empty()) << c.entry << c.what;
        EXPECT_EQ(problems.front().entry, c.entry) << problems.front().what;
        EXPECT_NE(problems.front().what.find(c.what), std::string::npos) << problems.front().what;
    }
}

} // namespace
} // namespace kom
