/*
 * Checks both ends of the hand-off message, a lead line followed by absolute paths that each end
 * in a NUL, held in the system's own code units. The first test builds messages by hand and
 * expects the reader to give an exact fault and path list. The second passes what
 * HandOffMessageFor builds to ReadHandOffMessage, then checks that unsendable lists yield no
 * message.
 */
#include "ui/HandOff.h"

#include "platform/Utf8Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kom::ui {
namespace {

namespace fs = std::filesystem;

// UTF-8 text in the system's own code units.
HandOffText Units(std::string_view text)
{
    return PathFromUtf8(text).native();
}

#ifdef _WIN32
// Both paths are absolute on their platform, as the reader demands. The second has a space and
// non-ASCII letters, so it also shows that spaces do not split paths.
const char* const kRootA = "C:\\mods\\a.kom";
const char* const kRootB = "D:\\资源 包";
const char* const kRoot = "C:\\";
#else
const char* const kRootA = "/home/me/mods/a.kom";
const char* const kRootB = "/tmp/资源 包";
const char* const kRoot = "/";
#endif

fs::path PathOf(std::string_view text)
{
    return fs::path(Units(text));
}

TEST(HandOffTest, MessagesAreReadStrictly)
{
    const HandOffText lead = Units("komdrop paths 1\n");
    // Built by count, because a "\0" literal converted to a string would come out empty.
    const HandOffText nul(1, HandOffChar{});
    const HandOffText a = Units(kRootA);
    const HandOffText b = Units(kRootB);
    // A message of one path, `size` units long.
    const auto ofUnits = [&](std::size_t size) {
        const HandOffText root = Units(kRoot);
        // The filler takes what the lead, root and closing NUL leave: with a 16-unit lead and the
        // root "/", size - 18 letters. A size below those fixed parts would wrap round, as the
        // subtraction is unsigned.
        return lead + root + HandOffText(size - lead.size() - root.size() - 1, HandOffChar('a')) + nul;
    };
    struct Case {
        const char* name;
        HandOffText message;
        HandOffFault fault;
        std::vector<fs::path> paths;
    };
    const Case cases[] = {
        {"empty", {}, HandOffFault::NotHandOff, {}},
        {"the lead alone", lead, HandOffFault::NoPath, {}},
        {"another lead", Units("komdrop paths 2\n") + a + nul, HandOffFault::NotHandOff, {}},
        {"one path", lead + a + nul, HandOffFault::None, {PathOf(kRootA)}},
        {"several paths, in order", lead + b + nul + a + nul + b + nul, HandOffFault::None,
         {PathOf(kRootB), PathOf(kRootA), PathOf(kRootB)}},
        {"a path without its NUL", lead + a, HandOffFault::Unterminated, {}},
        {"garbage after the last path", lead + a + nul + Units("xyz"), HandOffFault::Unterminated, {}},
        {"an empty path between two", lead + a + nul + nul + b + nul, HandOffFault::EmptyPath, {}},
        {"a relative path", lead + a + nul + Units("mods/b.kom") + nul, HandOffFault::RelativePath, {}},
        {"a path relative to the current drive", lead + Units("mods") + nul, HandOffFault::RelativePath, {}},
        {"one unit too long", ofUnits(kHandOffMostUnits + 1), HandOffFault::TooLong, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandOffMessage read = ReadHandOffMessage(c.message);
        EXPECT_EQ(read.fault, c.fault);
        // Fault cases expect an empty list, even where good paths come before the bad part.
        EXPECT_EQ(read.paths, c.paths);
    }
    // The longest message is read.
    EXPECT_EQ(ReadHandOffMessage(ofUnits(kHandOffMostUnits)).fault, HandOffFault::None);
}

TEST(HandOffTest, TheSendersMessageIsReadBackAndWhatCannotBeSentIsNot)
{
    const std::vector<fs::path> paths = {PathOf(kRootA), PathOf(kRootB)};
    const auto message = HandOffMessageFor(paths);
    // Must stop the test on failure, since the message is dereferenced next.
    ASSERT_TRUE(message);
    const HandOffMessage read = ReadHandOffMessage(*message);
    EXPECT_EQ(read.fault, HandOffFault::None);
    EXPECT_EQ(read.paths, paths);

    struct Case {
        const char* name;
        std::vector<fs::path> paths;
    };
    // A NUL inside a path would end it early for the reader. The last case repeats a path of n
    // units most / n + 1 times, which exceeds the limit before the lead and NULs are counted.
    const Case refused[] = {
        {"no path", {}},
        {"an empty path", {PathOf(kRootA), fs::path()}},
        {"a relative path", {PathOf("mods/a.kom")}},
        {"a NUL inside", {fs::path(Units(kRootA) + HandOffChar{} + Units("x"))}},
        {"too long together", std::vector<fs::path>(kHandOffMostUnits / Units(kRootA).size() + 1, PathOf(kRootA))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HandOffMessageFor(c.paths));
    }
}

} // namespace
} // namespace kom::ui
