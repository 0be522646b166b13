/*
 * Feeds the text of a drop to PathsFromDropText and compares the paths that come out, in order, as
 * UTF-8. The table covers plain paths, file URIs and what must be skipped or left alone.
 */
#include "ui/DropText.h"

#include "platform/Utf8Path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kom::ui {
namespace {

using namespace std::string_view_literals;

struct Case {
    const char* what;
    // A view and not a C string, so the case with a NUL at its end keeps that character; a plain
    // pointer would lose it.
    std::string_view text;
    std::vector<std::string> paths;   // UTF-8
};

// Converts the paths back to UTF-8, so they can be compared with the literals in the table and
// print readably when they differ.
std::vector<std::string> Utf8Paths(std::string_view text)
{
    std::vector<std::string> out;
    for (const auto& path : PathsFromDropText(text))
        out.push_back(Utf8FromPath(path));
    return out;
}

TEST(DropTextTest, TurnsDroppedTextIntoPaths)
{
    const std::vector<Case> cases = {
        {"nothing", "", {}},
        {"plain path", "/home/u/data/a1.kom", {"/home/u/data/a1.kom"}},
        {"plain path with spaces and Chinese", "/home/u/我的 文件夹", {"/home/u/我的 文件夹"}},
        {"plain path keeps a literal percent", "/tmp/100%20done", {"/tmp/100%20done"}},
        {"plain paths, one per line", "/a/x.kom\n/b/folder\n", {"/a/x.kom", "/b/folder"}},
        {"file URI", "file:///home/u/a1.kom", {"/home/u/a1.kom"}},
        {"file URI with escapes for space and UTF-8",
         "file:///home/u/%E6%88%91%E7%9A%84%20%e6%96%87%e4%bb%b6%e5%a4%b9\r\n",
         {"/home/u/我的 文件夹"}},
        {"file URI of localhost", "file://localhost/tmp/a%20b", {"/tmp/a b"}},
        {"file URI with one slash", "file:/tmp/x", {"/tmp/x"}},
        {"scheme in capitals", "FILE:///tmp/x", {"/tmp/x"}},
        {"URI list with CR LF and a comment",
         "# dragged from the file manager\r\nfile:///a/x.kom\r\nfile:///b/folder\r\n",
         {"/a/x.kom", "/b/folder"}},
        {"blank lines are skipped", "\n\r\n  \t\r\n/tmp/x\r\n\r\n\n", {"/tmp/x"}},
        {"URI and plain path mixed", "file:///a/b\n/c/d", {"/a/b", "/c/d"}},
        {"broken escapes stay as they are", "file:///tmp/a%zz%4/%2", {"/tmp/a%zz%4/%2"}},
        {"another host is kept as text", "file://server/share/x", {"file://server/share/x"}},
        {"another scheme is kept as text", "smb://server/share/x", {"smb://server/share/x"}},
        {"trailing NUL of the event text", "/tmp/x\0"sv, {"/tmp/x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8Paths(c.text), c.paths);
    }
}

} // namespace
} // namespace kom::ui
