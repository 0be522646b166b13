// The URI list a drag out of komview offers: what a file manager decodes
// back to the same paths (RFC 2483: CR LF lines; RFC 3986 escapes).
#include "view/UriList.h"

#include "ui/DropText.h"

#include <gtest/gtest.h>

namespace {

using kom::view::UriListOf;

TEST(UriList, EscapesEveryByteButUnreservedOnesAndSlashes)
{
    const struct {
        std::string path;
        std::string uri;
    } cases[] = {
        {"/tmp/a.txt", "file:///tmp/a.txt\r\n"},
        {"/tmp/x y/100%.lua", "file:///tmp/x%20y/100%25.lua\r\n"},
        {"/tmp/贴图.dds", "file:///tmp/%E8%B4%B4%E5%9B%BE.dds\r\n"},
        {"/tmp/#?&+;=\\", "file:///tmp/%23%3F%26%2B%3B%3D%5C\r\n"},
        {"/tmp/line\nbreak\r", "file:///tmp/line%0Abreak%0D\r\n"},
        {"/tmp/\xff\x80raw", "file:///tmp/%FF%80raw\r\n"},
        {"/tmp/A-Z_a.z~0", "file:///tmp/A-Z_a.z~0\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UriListOf({std::filesystem::path(c.path)}), c.uri) << c.path;
}

TEST(UriList, ReadsBackAsTheSamePathsInOrder)
{
    const std::vector<std::filesystem::path> files{"/tmp/kom view/b 2.txt", "/tmp/kom view/a%20.txt",
                                                   "/tmp/kom view/名字 #1.lua"};
    const std::string list = UriListOf(files);
    EXPECT_EQ(list.find(' '), std::string::npos);   // a space would make FLTK offer it as plain text
    EXPECT_EQ(kom::ui::PathsFromDropText(list), files);
}

} // namespace
