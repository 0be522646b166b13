/*
 * Checks that the content of chosen entries reaches a stream byte for byte, and that a request
 * which cannot be met in full leaves that stream empty. Each test builds a small archive in a
 * scratch folder, since repeated names, broken streams and cut-off data are easiest to make by
 * hand. Successful reads go through a helper that returns the output as a string. Where the output
 * after a failure matters, the test calls CatKom with a stream of its own and looks at it after
 * catching the Error.
 */
#include "ops/CatKom.h"
#include "platform/Error.h"
#include "platform/MemoryStream.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

using test::ZlibStream;

// The string is built from a pointer range, so zero bytes in an entry survive. When CatKom throws,
// the stream is lost with it, so this helper cannot show what was written before a failure.
std::string Cat(const std::filesystem::path& archive, const std::vector<std::string>& names, bool ignoreCase = false)
{
    MemoryStream out;
    CatKom(archive, names, out, {}, ignoreCase);
    return std::string(out.Data(), out.Data() + out.Size());
}

TEST(CatKomTest, BytesOfTheChosenEntriesInTableOrder)
{
    test::ScratchFolder scratch;
    // The length is passed because the literal begins with a zero byte and would otherwise give an
    // empty string. CR LF, 0x1A and 0xFF are bytes that text handling could change or stop at.
    const std::string binary("\0\r\n\x1a\xff\n", 6);
    test::WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a", ZlibStream("first a")},
                                                               {"bin", ZlibStream(binary)},
                                                               {"c", ZlibStream("c")},
                                                               {"a[1]", ZlibStream("bracket")},
                                                               {"a1", ZlibStream("one")},
                                                               {"Äbc.txt", ZlibStream("umlaut")},
                                                               {"a", ZlibStream("later a")}}));
    struct Case {
        std::vector<std::string> operands;
        bool ignoreCase;
        std::string bytes;
    };
    // The pattern "?" matches the one-character names "a" and "c"; "c" comes first because the "a"
    // that counts is the last in the table. "a[1]" read as a pattern would match "a1" and give
    // "one", so that case shows that the exact name wins.
    const Case cases[] = {
        {{"c", "bin", "a", "c"}, false, binary + "c" + "later a"},   // table order, each once, the last "a"
        {{"a[1]"}, false, "bracket"},                               // the exact name before the pattern
        {{"a[0-9]"}, false, "one"},
        {{"?"}, false, "c" + std::string("later a")},
        {{"b*", "a1"}, false, binary + "one"},
        {{"äBC.TXT"}, true, "umlaut"},                              // any script, any case
        {{"*.TXT"}, true, "umlaut"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cat(scratch / "x.kom", c.operands, c.ignoreCase), c.bytes) << c.operands.front();
    EXPECT_EQ(Cat(test::TestData("basic.kom"), {"a.txt"}), "abc");
}

TEST(CatKomTest, AnUnknownNameWritesNothing)
{
    test::ScratchFolder scratch;
    test::WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a", ZlibStream("a")}, {"Äbc", ZlibStream("b")}}));
    struct Case {
        std::vector<std::string> operands;
        const char* named;   // the first operand that chooses nothing
        const char* more;    // what the error says of the others
    };
    // In the first case "a" is valid and comes first, yet it must not be written: the names have
    // to be resolved before any output. In the third, "z*" is the operand named and "missing" is
    // the one counted in "nor 1 more".
    const Case cases[] = {
        {{"a", "missing"}, "missing", ""},
        {{"missing", "a"}, "missing", ""},
        {{"a", "z*", "missing"}, "z*", "nor 1 more"},
        {{"a", "äBC"}, "äBC", ""},   // letter case counts here
    };
    for (const Case& c : cases) {
        const std::vector<std::string>& operands = c.operands;
        MemoryStream out;
        try {
            CatKom(scratch / "x.kom", operands, out, {}, false);
            ADD_FAILURE() << "an unknown name was accepted: " << operands.back();
        } catch (const Error& error) {
            EXPECT_EQ(error.entry(), c.named);
            EXPECT_EQ(error.path(), scratch / "x.kom");
            // Searching for an empty text succeeds on any reason, so the next check proves nothing
            // when c.more is empty. This one covers those cases by requiring that "nor " is
            // absent.
            EXPECT_EQ(error.reason().find("nor ") != std::string::npos, *c.more != '\0') << error.what();
            EXPECT_NE(error.reason().find(c.more), std::string::npos) << error.what();
        }
        EXPECT_EQ(out.Size(), 0u);
    }
}

TEST(CatKomTest, DamageNamesTheEntry)
{
    test::ScratchFolder scratch;
    // The stream of "b" is plain text. Its first byte, 'n', is 0x6E, whose low four bits are not
    // the 8 that a zlib header needs, so decoding cannot succeed.
    test::WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a", ZlibStream("a")}, {"b", "no zlib here"}}));
    try {
        Cat(scratch / "x.kom", {"a", "b"});
        ADD_FAILURE() << "damage was not reported";
    } catch (const Error& error) {
        EXPECT_EQ(error.entry(), "b");
    }
}

// Of a cut-off archive, an entry that lies inside the file is read as from
// any other; one whose data runs past the end is named itself, never the
// entry the table lists first past the end, and nothing is written.
TEST(CatKomTest, ACutOffArchiveGivesItsWholeEntriesAndBlamesOnlyTheEntryAsked)
{
    test::ScratchFolder scratch;
    const std::string whole = test::HandMadeArchive(
        {{"a", ZlibStream("first a")}, {"b", ZlibStream("bee")}, {"c", ZlibStream("sea")}, {"d", ZlibStream("dee")}});
    // The cut takes the whole stream of "d" and the last two bytes of the stream of "c", so one
    // entry lies fully past the end and the other only partly.
    test::WriteFile(scratch / "x.kom", whole.substr(0, whole.size() - ZlibStream("dee").size() - 2));   // c and d cut
    EXPECT_EQ(Cat(scratch / "x.kom", {"b", "a"}), "first abee");
    for (const std::string& asked : {"d", "c"}) {
        MemoryStream out;
        try {
            CatKom(scratch / "x.kom", {"a", asked}, out);
            ADD_FAILURE() << asked << " was read";
        } catch (const Error& error) {
            EXPECT_EQ(error.entry(), asked);
            EXPECT_NE(error.reason().find("runs past the end of the file"), std::string::npos) << error.reason();
        }
        // "a" is whole and was asked for first, but even its bytes must not appear when another
        // chosen entry cannot be read.
        EXPECT_EQ(out.Size(), 0u) << asked;
    }
}

} // namespace
} // namespace kom
