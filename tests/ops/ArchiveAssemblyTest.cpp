#include "ops/PackKom.h"
#include "ops/UpdateKom.h"
#include "platform/Error.h"
#include "support/FileEvents.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::WriteFile;

// A new archive is on the device before it takes the archive's name: after
// a power failure the name holds the previous archive or the whole new
// one, never a file whose data was still in the cache; and once the name
// is its, the folder is synced, so an edit reported done stays done.
// Every way of writing an archive is held to it: a first pack, a pack over
// an archive, an update.
TEST(ArchiveAssemblyTest, AnArchiveIsOnTheDeviceBeforeItTakesItsName)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "f";
    const fs::path archive = scratch / "f.Kom";
    fs::create_directory(folder);
    WriteFile(folder / "a.txt", "a");

    test::FileEvents files;
    PackKom(scratch.path(), "f");
    PackKom(scratch.path(), "f");
    WriteFile(folder / "b.txt", "b");
    UpdateKom(archive, folder);

    const std::vector<std::string> events = files.Events();
    const std::string synced = "synced " + archive.string();
    const std::string committing = "committing " + archive.string();
    std::size_t commits = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i] != committing)
            continue;
        ++commits;
        EXPECT_TRUE(i > 0 && events[i - 1] == synced) << "commit " << commits << " of: " << testing::PrintToString(events);
        // And the new name itself, once it is there.
        EXPECT_TRUE(i + 1 < events.size() && events[i + 1] == "folder synced " + scratch.path().string())
            << "commit " << commits << " of: " << testing::PrintToString(events);
    }
    EXPECT_EQ(commits, 3u) << testing::PrintToString(events);
}

// Asks the operation to stop once every entry is done: only the assembly
// of the archive is left.
class StopWhenAllDone final : public ProgressObserver {
public:
    explicit StopWhenAllDone(std::atomic<bool>& stop) : stop_(stop) {}
    void Started(std::size_t entries, std::uint64_t) override { entries_ = entries; }
    void Advanced(std::size_t done, std::uint64_t) override
    {
        if (done == entries_)
            stop_ = true;
    }

private:
    std::atomic<bool>& stop_;
    std::size_t entries_ = 0;
};

TEST(ArchiveAssemblyTest, AStopRequestIsSeenWhileTheDataIsCopied)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "f";
    fs::create_directory(folder);
    WriteFile(folder / "a.bin", test::SampleBytes(3 << 20, 1));
    WriteFile(scratch / "f.Kom", "the previous archive");
    std::atomic<bool> stop{false};
    StopWhenAllDone stopper(stop);
    try {
        PackKom(scratch.path(), "f", {1, &stopper, &stop});
        ADD_FAILURE() << "the pack was not stopped";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), scratch / "f.Kom");
        EXPECT_EQ(error.reason(), "interrupted");
    }
    EXPECT_TRUE(test::ReadFile(scratch / "f.Kom") == "the previous archive") << "the previous archive was replaced";
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"f", "f.Kom"}));
}

} // namespace
} // namespace kom
