#include "format/FileTable.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace kom {
namespace {

TableRecords Parse(const std::string& text)
{
    return ParseFileTable(text.data(), text.size());
}

// The text in UTF-16, little-endian, with a byte-order mark.
std::string Utf16(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(FileTableTest, WritesTheDeclarationAndSixAttributesInOrder)
{
    const std::string text = WriteFileTable({{"a.txt", 3, 11, 0xE5FB0AB1, 0x40D978D8},
                                             {"z", 0, 8, 0x1A2, 0}});
    EXPECT_EQ(text, "<?xml version=\"1.0\"?><Files>"
                    "<File Name=\"a.txt\" Size=\"3\" CompressedSize=\"11\" CheckSum=\"e5fb0ab1\" FileTime=\"40d978d8\" Algorithm=\"0\"/>"
                    "<File Name=\"z\" Size=\"0\" CompressedSize=\"8\" CheckSum=\"01a2\" FileTime=\"0000\" Algorithm=\"0\"/>"
                    "</Files>");
}

TEST(FileTableTest, AnEmptyTableIsAnEmptyFilesElement)
{
    const std::string text = WriteFileTable({});
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><Files", 0), 0u) << text;
    EXPECT_TRUE(Parse(text).records.empty());
    EXPECT_TRUE(Parse("<?xml version=\"1.0\"?><Files></Files>").records.empty());
}

TEST(FileTableTest, NamesWithMarkupAndOtherScriptsRoundTrip)
{
    const std::string names[] = {"中文 名.txt", "a&b'c\"<>.dat", ".hidden", "tab\there", "line\nbreak", "ünï çødé",
                                 "cr\rlf\r\n", "\xF0\x9F\x98\x80"};
    std::vector<TableEntry> entries;
    for (const std::string& name : names)
        entries.push_back({name, 1, 9, 0, 0});
    const TableRecords table = Parse(WriteFileTable(entries));
    ASSERT_EQ(table.records.size(), std::size(names));
    for (std::size_t i = 0; i < table.records.size(); ++i)
        EXPECT_EQ(table.records[i].name, names[i]);
}

// A kept entry's texts go back as they were read: odd forms and absent
// attributes included; a text the table cannot carry is refused, naming
// the entry, rather than written into a table that would not read back.
TEST(FileTableTest, KeptTextsGoBackAsTheyLieOrAreRefused)
{
    const TableRecords read = Parse("<?xml version=\"1.0\"?><Files>"
                                    "<File Name=\"a\" CompressedSize=\"+11\" CheckSum=\"ABCD\" Algorithm=\"2\"/>"
                                    "<File Name=\"b\" Size=\"&#9;5\" CompressedSize=\"8\" CheckSum=\"zz\" FileTime=\"X\"/>"
                                    "</Files>");
    ASSERT_EQ(read.records.size(), 2u);
    std::vector<TableEntry> entries(2);
    for (std::size_t i = 0; i < 2; ++i) {
        entries[i].name = std::string(*read.records[i].name);
        entries[i].kept = &read.records[i];
        entries[i].keptCheckSum = true;
        entries[i].checkSum = 0x1234;   // not written: the kept text is
    }
    entries[1].keptCheckSum = false;    // written: the chain's value
    const TableRecords again = Parse(WriteFileTable(entries));
    ASSERT_EQ(again.records.size(), 2u);
    const auto text = [](const TableText& t) { return std::string(t.value_or("(absent)")); };
    for (std::size_t i = 0; i < 2; ++i) {
        const TableRecord& was = read.records[i];
        const TableRecord& is = again.records[i];
        EXPECT_EQ(text(is.name), text(was.name));
        EXPECT_EQ(text(is.size), text(was.size));
        EXPECT_EQ(text(is.compressedSize), text(was.compressedSize));
        EXPECT_EQ(text(is.fileTime), text(was.fileTime));
        EXPECT_EQ(text(is.algorithm), text(was.algorithm));
    }
    EXPECT_EQ(text(again.records[0].checkSum), "ABCD");
    EXPECT_EQ(text(again.records[1].checkSum), "1234");

    TableTexts texts;
    TableRecord unwritable = read.records[0];
    unwritable.fileTime = texts.Store("\x01");
    entries[0].kept = &unwritable;
    try {
        WriteFileTable(entries);
        ADD_FAILURE() << "a text the table cannot carry was written";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.entry(), "a");
        EXPECT_NE(std::string(error.what()).find("FileTime"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("U+0001"), std::string::npos) << error.what();
    }
    for (const char* bad : {"\xFF", "\xEF\xBF\xBE", "\xED\xA0\x80", "\xC0\x80"})
        EXPECT_TRUE(WhyNotInTable(bad)) << bad;
    for (const char* good : {"\t\n\r", "\xE4\xB8\xAD", "\xF0\x90\x90\x80", "<&\"'>"})
        EXPECT_FALSE(WhyNotInTable(good)) << good;
}

TEST(FileTableTest, ToleratesWhatOtherWritersMayAdd)
{
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Files>\n"
                             "  <File Name=\"a\" Extra=\"x\" CompressedSize=\"5\"/>\n"
                             "  <!-- a comment -->\n"
                             "  <Entry Name=\"b\" CompressedSize=\"6\" Size=\"7\"><Inner Name=\"not an entry\"/></Entry>\n"
                             "</Files>\n";
    const TableRecords table = Parse(text);
    ASSERT_EQ(table.records.size(), 2u);
    EXPECT_EQ(table.records[0].name, "a");
    EXPECT_EQ(table.records[0].compressedSize, "5");
    EXPECT_FALSE(table.records[0].size.has_value());
    EXPECT_EQ(table.records[1].name, "b");
    EXPECT_EQ(table.records[1].size, "7");
}

// References are decoded, in UTF-8 and UTF-16 tables alike.
TEST(FileTableTest, ReadsReferencesAndOtherEncodings)
{
    const std::string plain = "<Files><File Name=\"&#x4E2D;&#25991;&amp;&#9;&lt;x&gt;\" Size=\"&#55;\"/></Files>";
    const std::string decoded = "中文&\t<x>";
    for (const std::string& text : {plain, Utf16(plain), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + plain}) {
        const TableRecords table = Parse(text);
        ASSERT_EQ(table.records.size(), 1u);
        EXPECT_EQ(table.records[0].name, decoded);
        EXPECT_EQ(table.records[0].size, "7");
    }
    const TableRecords latin1 = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Files><File Name=\"\xE9\"/></Files>");
    ASSERT_EQ(latin1.records.size(), 1u);
    EXPECT_EQ(latin1.records[0].name, "\xC3\xA9");
}

// Whatever the encoding, no reference may name character 0, a surrogate,
// a number past U+10FFFF (which a parser might wrap round to 0) or a
// control character other than tab, line feed and carriage return; a
// document type declaration, a second document element and a repeated
// attribute make the table unreadable too. Each is refused as a whole.
TEST(FileTableTest, RefusesTextThatIsNotAPlainTable)
{
    const std::string references[] = {
        "&#0;", "&#x0;", "&#000;", "&#x000;", "&#4294967296;", "&#x100000000;", "&#x1000000000000;",
        "&#18446744073709551616;", "&#x110000;", "&#1114112;", "&#xD800;", "&#xDFFF;", "&#55296;", "&#1;",
        "&#x1F;", "&#xFFFE;", "&#xFFFF;", "&#;", "&#x;", "&#-1;", "&#x-1;", "&#+1;", "&#1", "&bogus;",
    };
    std::vector<std::string> cases = {
        "",
        "   ",
        "<Files><File Name=\"a\"></Files>",
        "not xml at all",
        std::string("<Files><File Name=\"a\0b\"/></Files>", 32),
        "<Files><File Name=\"\x01\"/></Files>",
        "<?xml version=\"1.0\"?><!DOCTYPE Files [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Files><File Name=\"&x;\"/></Files>",
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<Files><File Name=\"&b;\"/></Files>",
        "<!DOCTYPE Files><Files/>",
        "<Files><File Name=\"a.txt\" Name=\"../evil\"/></Files>",
        "<Files><File Name=\"a.txt\" Size=\"1\" Size=\"2\"/></Files>",
        "<Files><File Name=\"a\"/></Files><Files><File Name=\"../evil\"/></Files>",
        "<Files/><Files/>",
        "<Files/>text after",
        "<?xml version=\"1.0\" encoding=\"x-unknown\"?><Files/>",
        std::string(4096, '\0'),
    };
    for (const std::string& reference : references) {
        cases.push_back("<Files><File Name=\"n" + reference + "ul\"/></Files>");
        cases.push_back(Utf16("<Files><File Name=\"n" + reference + "ul\"/></Files>"));
        cases.push_back("<Files><File Name=\"a\" Size=\"" + reference + "\"/></Files>");
    }
    for (const std::string& text : cases)
        EXPECT_THROW(Parse(text), FormatError) << text;
}

// A fault inside the document element is named by the entry where it lies.
TEST(FileTableTest, AFaultIsNamedByItsEntry)
{
    struct Case {
        std::string text;
        std::string reason; // part of the message
        std::string entry;
    };
    const std::string two = "<File Name=\"a\"/><File Name=\"b\"/>";
    const Case cases[] = {
        {"<Files>" + two + "<File Name=\"c.txt\" Name=\"../evil\"/></Files>", "an attribute appears twice", "entry #3"},
        {"<Files>" + two + "<File Name=\"n&#0;ul\"/></Files>", "not well-formed", "entry #3"},
        {"<Files>" + two + "<File Name=\"c\"><x a=\"1\" a=\"2\"/></File></Files>", "an attribute appears twice", "c"},
        {"<Files>" + two + "</Files><Files/>", "not well-formed", ""},
        {"<!DOCTYPE Files><Files/>", "document type declaration", ""},
        {"<Files>" + two + "<File Name=\"c\">" + std::string(kDeepestTableElement, 'x') + "</File></Files>",
         "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        if (c.reason.empty()) { // elements nested past the limit inside entry c
            text = "<Files>" + two + "<File Name=\"c\">";
            for (std::size_t depth = 3; depth <= kDeepestTableElement + 1; ++depth)
                text += "<x>";
            for (std::size_t depth = 3; depth <= kDeepestTableElement + 1; ++depth)
                text += "</x>";
            text += "</File></Files>";
        }
        try {
            Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason.empty() ? "nests elements" : c.reason),
                      std::string::npos)
                << error.what();
            EXPECT_EQ(error.entry(), c.reason.empty() ? "c" : c.entry) << error.what();
        }
    }
    // Nesting up to the limit is read.
    std::string deep = "<Files><File Name=\"c\">";
    for (std::size_t depth = 3; depth <= kDeepestTableElement; ++depth)
        deep += "<x>";
    for (std::size_t depth = 3; depth <= kDeepestTableElement; ++depth)
        deep += "</x>";
    EXPECT_EQ(Parse(deep + "</File></Files>").records.size(), 1u);
}

// Each fault is said in one sentence about the table, in kom's words (never
// the parser's, which no catalog translates) and the place where it stopped
// reading.
TEST(FileTableTest, AFaultIsOneSentenceAboutTheTable)
{
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"<!DOCTYPE Files><Files/>",
         "table carries a document type declaration, which is not allowed (line 1, column 16)"},
        {"<Files>\n<File Name=\"a\" Name=\"b\"/></Files>",
         "table is not well-formed XML: an attribute appears twice in a tag (line 2, column 16)"},
        {"<Files/><Files/>", "table is not well-formed XML: text follows the end of the document element (line 1, "
                             "column 9)"},
        {"<Files><File Name=\"a\"></Files>",
         "table is not well-formed XML: an end tag does not match the element it closes (line 1, column 25)"},
        {"<Files><File Name=\"&nothing;\"/></Files>",
         "table is not well-formed XML: a reference names an entity that is not defined (line 1, column 8)"},
        {"<Files><File Name=\"n&#0;ul\"/></Files>",
         "table is not well-formed XML: a character or markup stands where it is not allowed (line 1, column 21)"},
        {"<Files><File Name=\"a", "table is not well-formed XML: the text ends inside a tag or a character (line 1, "
                                   "column 8)"},
        {"<?xml version=\"1.0\" encoding=\"EBCDIC-X\"?><Files/>",
         "table is not well-formed XML: the text is not in an encoding the reader knows (line 1, column 31)"},
    };
    for (const Case& c : cases) {
        try {
            Parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const FormatError& error) {
            EXPECT_EQ(std::string(error.what()), c.reason) << c.text;
        }
    }
}

// The parser keeps every distinct element and attribute name it has seen;
// a table made of little else would take it many times its own size. Past
// its size and a fixed allowance, the table is refused instead.
TEST(FileTableTest, ATableThatWouldTakeTheParserTooMuchMemoryIsRefused)
{
    std::string text = "<Files><File Name=\"a\"";
    for (int i = 0; i < 600000; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    text += "/></Files>";
    ASSERT_LT(text.size(), 8u << 20);
    try {
        Parse(text);
        ADD_FAILURE() << "accepted";
    } catch (const FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("more memory"), std::string::npos) << error.what();
        EXPECT_EQ(error.entry(), "entry #1");
    }
}

// The same holds for memory the parser takes in new blocks rather than by
// growing old ones: every distinct element name costs it a record of its
// own, several times the name's length.
TEST(FileTableTest, ManyDistinctElementNamesAreHeldToTheSameMemory)
{
    std::string text = "<Files><File Name=\"a\">";
    for (int i = 0; i < 600000; ++i)
        text += "<e" + std::to_string(i) + "/>";
    text += "</File></Files>";
    ASSERT_LT(text.size(), 8u << 20);
    try {
        Parse(text);
        ADD_FAILURE() << "accepted";
    } catch (const FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("more memory"), std::string::npos) << error.what();
    }
}

// The table is read piece by piece: an element that spans many pieces, and
// a long table of small elements, read the same as short ones.
TEST(FileTableTest, LongTablesAndLongValuesReadWhole)
{
    const std::string longName(3 << 20, 'n');
    std::string text = "<Files>";
    for (int i = 0; i < 20000; ++i)
        text += "<File Name=\"f" + std::to_string(i) + "\" CompressedSize=\"" + std::to_string(i) + "\"/>";
    text += "<File Name=\"" + longName + "\"/></Files>";
    const TableRecords table = Parse(text);
    ASSERT_EQ(table.records.size(), 20001u);
    EXPECT_EQ(table.records[12345].name, "f12345");
    EXPECT_EQ(table.records[12345].compressedSize, "12345");
    EXPECT_EQ(table.records[20000].name, longName);
}

} // namespace
} // namespace kom
