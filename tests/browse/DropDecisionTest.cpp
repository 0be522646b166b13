#include "browse/DropDecision.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom::browse {
namespace {

namespace fs = std::filesystem;

// What a drop starts, by what is dropped and whether an archive is shown.
TEST(DropDecisionTest, OneArchiveAloneOpensEverythingElseIsAdded)
{
    test::ScratchFolder scratch;
    const std::string archiveBytes =
        test::HandMadeArchive({{"a.txt", test::ZlibStream("aaa"), "", "3", "", "3a210000"}});
    test::WriteFile(scratch / "other.kom", archiveBytes);
    test::WriteFile(scratch / "UPPER.KOM", archiveBytes);
    test::WriteFile(scratch / "archive.bin", archiveBytes);     // an archive's bytes, not its name
    test::WriteFile(scratch / "fake.kom", "not an archive at all, only text");
    test::WriteFile(scratch / "short.kom", "KOG");
    test::WriteFile(scratch / "a.txt", "new a");
    fs::create_directories(scratch / "folder.kom");
    fs::create_directories(scratch / "folder");
#ifndef _WIN32
    fs::create_symlink(scratch / "other.kom", scratch / "link.kom");   // followed
#else
    fs::copy_file(scratch / "other.kom", scratch / "link.kom");
#endif

    const fs::path none;
    const struct {
        std::vector<std::string> dropped;
        bool shown;
        DropAction action;
        std::string opened;
    } cases[] = {
        {{}, false, DropAction::Nothing, ""},
        {{}, true, DropAction::Nothing, ""},
        // Nothing shown: the first thing dropped opens (the window says why when it cannot).
        {{"other.kom"}, false, DropAction::OpenArchive, "other.kom"},
        {{"a.txt", "other.kom"}, false, DropAction::OpenArchive, "a.txt"},
        {{"folder"}, false, DropAction::OpenArchive, "folder"},
        // An archive shown: one archive alone opens in its place...
        {{"other.kom"}, true, DropAction::OpenArchive, "other.kom"},
        {{"UPPER.KOM"}, true, DropAction::OpenArchive, "UPPER.KOM"},
        {{"link.kom"}, true, DropAction::OpenArchive, "link.kom"},
        // ... anything else is planned onto it.
        {{"other.kom", "a.txt"}, true, DropAction::AddFiles, ""},
        {{"other.kom", "UPPER.KOM"}, true, DropAction::AddFiles, ""},
        {{"archive.bin"}, true, DropAction::AddFiles, ""},
        {{"fake.kom"}, true, DropAction::AddFiles, ""},
        {{"short.kom"}, true, DropAction::AddFiles, ""},
        {{"missing.kom"}, true, DropAction::AddFiles, ""},
        {{"folder.kom"}, true, DropAction::AddFiles, ""},   // a folder: PlanDrop refuses it
        {{"a.txt"}, true, DropAction::AddFiles, ""},
    };
    for (const auto& c : cases) {
        std::vector<fs::path> dropped;
        for (const std::string& name : c.dropped)
            dropped.push_back(scratch / name);
        const DropDecision decision = DecideDrop(dropped, c.shown);
        const std::string what = (c.dropped.empty() ? "" : c.dropped.front()) + (c.shown ? " shown" : "");
        EXPECT_EQ(decision.action, c.action) << what;
        EXPECT_EQ(decision.archive, c.opened.empty() ? none : scratch / c.opened) << what;
    }
}

} // namespace
} // namespace kom::browse
