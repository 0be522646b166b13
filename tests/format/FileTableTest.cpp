#include "format/FileTable.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace kom {
namespace {

std::vector<TableRecord> Parse(const std::string& text)
{
    return ParseFileTable(text.data(), text.size());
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
    EXPECT_TRUE(Parse(text).empty());
    EXPECT_TRUE(Parse("<?xml version=\"1.0\"?><Files></Files>").empty());
}

TEST(FileTableTest, NamesWithMarkupAndOtherScriptsRoundTrip)
{
    const std::string names[] = {"中文 名.txt", "a&b'c\"<>.dat", ".hidden", "tab\there", "line\nbreak", "ünï çødé"};
    std::vector<TableEntry> entries;
    for (const std::string& name : names)
        entries.push_back({name, 1, 9, 0, 0});
    const std::vector<TableRecord> records = Parse(WriteFileTable(entries));
    ASSERT_EQ(records.size(), std::size(names));
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].name, names[i]);
}

TEST(FileTableTest, ToleratesWhatOtherWritersMayAdd)
{
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Files>\n"
                             "  <File Name=\"a\" Extra=\"x\" CompressedSize=\"5\"/>\n"
                             "  <!-- a comment -->\n"
                             "  <Entry Name=\"b\" CompressedSize=\"6\" Size=\"7\"/>\n"
                             "</Files>\n";
    const std::vector<TableRecord> records = Parse(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "a");
    EXPECT_EQ(records[0].compressedSize, "5");
    EXPECT_FALSE(records[0].size.has_value());
    EXPECT_EQ(records[1].name, "b");
    EXPECT_EQ(records[1].size, "7");
}

TEST(FileTableTest, RefusesTextThatIsNotAPlainTable)
{
    const char* const cases[] = {
        "",
        "<Files><File Name=\"a\"></Files>",
        "not xml at all",
        "<?xml version=\"1.0\"?><!DOCTYPE Files [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Files><File Name=\"&x;\"/></Files>",
        "<Files><File Name=\"n&#0;ul\"/></Files>",
        "<Files><File Name=\"n&#x000;ul\"/></Files>",
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<Files><File Name=\"&b;\"/></Files>",
    };
    for (const char* text : cases)
        EXPECT_THROW(Parse(text), FormatError) << text;
}

} // namespace
} // namespace kom
