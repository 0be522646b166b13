// While a caller holds the gate, an operation commits nothing: the archive
// does not take its name and no unpacked file takes its own, however far
// the work has come; the release lets the commit go on, or, after a stop,
// leaves everything as it was.
#include "ops/CommitGate.h"
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::FolderNames;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

// Runs work on a thread of its own, keeping what it threw.
class Worker {
public:
    explicit Worker(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
              try {
                  work();
              } catch (...) {
                  error_ = std::current_exception();
              }
              done_ = true;
          })
    {
    }
    ~Worker()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool Done() const { return done_; }
    // Joins and returns what the work threw, as text ("" for none).
    std::string Join()
    {
        thread_.join();
        if (!error_)
            return "";
        try {
            std::rethrow_exception(error_);
        } catch (const std::exception& e) {
            return e.what();
        }
    }

private:
    std::exception_ptr error_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Until a commit waits at the gate, or the work has ended without one.
bool CommitWaits(const CommitGate& gate, const Worker& worker)
{
    while (gate.Waiting() == 0 && !worker.Done())
        std::this_thread::yield();
    return gate.Waiting() > 0;
}

const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"a.txt", "alpha"}, {"b.bin", test::SampleBytes(300000, 3)}, {"c.txt", "gamma"}};

void MakeFolder(const fs::path& folder)
{
    fs::create_directory(folder);
    for (const auto& [name, bytes] : kFiles)
        WriteFile(folder / name, bytes);
}

TEST(CommitGateTest, PackCompletedWhileTheGateIsHeldReplacesNothingUntilReleased)
{
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped meanwhile" : "let go");
        ScratchFolder scratch;
        MakeFolder(scratch / "data");
        const std::string previous = "the previous archive, kept byte for byte";
        WriteFile(scratch / "data.Kom", previous);
        CommitGate gate;
        std::atomic<bool> stop{false};
        OperationOptions options{2, nullptr, &stop};
        options.commitGate = &gate;

        gate.Hold();
        Worker pack([&] { PackKom(scratch.path(), "data", options); });
        ASSERT_TRUE(CommitWaits(gate, pack)) << "the pack committed while the gate was held";
        // The whole new archive is written, under a temporary name.
        EXPECT_EQ(ReadFile(scratch / "data.Kom"), previous);
        EXPECT_GT(FolderNames(scratch.path()).size(), 2u) << "the temporary files";

        if (stopped)
            stop = true;   // before the release, as the window does
        gate.Release();
        const std::string error = pack.Join();
        if (stopped) {
            EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
            EXPECT_EQ(ReadFile(scratch / "data.Kom"), previous);
            EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"data", "data.Kom"}))
                << "no temporary file stays";
        } else {
            EXPECT_EQ(error, "");
            fs::rename(scratch / "data", scratch / "original");
            UnpackKom(scratch.path(), "data.Kom");
            for (const auto& [name, bytes] : kFiles)
                EXPECT_EQ(ReadFile(scratch / "data" / name), bytes) << name;
        }
    }
}

TEST(CommitGateTest, UnpackWritesNoFileIntoPlaceWhileTheGateIsHeld)
{
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped meanwhile" : "let go");
        ScratchFolder scratch;
        MakeFolder(scratch / "data");
        PackKom(scratch.path(), "data");
        fs::remove_all(scratch / "data");
        CommitGate gate;
        std::atomic<bool> stop{false};
        OperationOptions options{1, nullptr, &stop};
        options.commitGate = &gate;

        gate.Hold();
        Worker unpack([&] { UnpackKom(scratch.path(), "data.Kom", options); });
        ASSERT_TRUE(CommitWaits(gate, unpack)) << "the unpack committed while the gate was held";
        // The first file is decoded under a temporary name; none is in place.
        const std::vector<std::string> waiting = FolderNames(scratch / "data");
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting[0].front(), '.') << waiting[0];

        if (stopped)
            stop = true;
        gate.Release();
        const std::string error = unpack.Join();
        if (stopped) {
            EXPECT_NE(error.find("interrupted"), std::string::npos) << error;
            EXPECT_EQ(FolderNames(scratch / "data"), std::vector<std::string>{}) << "no file, no temporary file";
        } else {
            EXPECT_EQ(error, "");
            for (const auto& [name, bytes] : kFiles)
                EXPECT_EQ(ReadFile(scratch / "data" / name), bytes) << name;
        }
    }
}

// The archive is looked at once more after the gate: a change made while
// the window asked whether to stop is never overwritten by "go on", nor is
// an archive another program made where there was none.
TEST(CommitGateTest, AnArchiveChangedWhileTheGateIsHeldIsNotReplaced)
{
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "an archive was there" : "no archive was there");
        ScratchFolder scratch;
        MakeFolder(scratch / "data");
        if (before)
            WriteFile(scratch / "data.Kom", "the previous archive");
        CommitGate gate;
        OperationOptions options{2, nullptr};
        options.commitGate = &gate;

        gate.Hold();
        Worker pack([&] { PackKom(scratch.path(), "data", options); });
        ASSERT_TRUE(CommitWaits(gate, pack));
        WriteFile(scratch / "data.Kom", "written by another program meanwhile");
        gate.Release();
        const std::string error = pack.Join();
        EXPECT_NE(error.find("changed by another program"), std::string::npos) << error;
        EXPECT_EQ(ReadFile(scratch / "data.Kom"), "written by another program meanwhile");
        EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"data", "data.Kom"}));
    }
}

// Hold returns only once a commit already under way has ended: the window
// then knows that nothing is being renamed while it asks.
TEST(CommitGateTest, HoldWaitsForACommitUnderWay)
{
    CommitGate gate;
    std::atomic<bool> held{false};
    std::optional<CommitGate::Passage> passage(gate.Enter(nullptr, "x"));
    Worker holder([&] {
        gate.Hold();
        held = true;
    });
    while (!gate.HoldWaits() && !held)
        std::this_thread::yield();
    EXPECT_FALSE(held) << "Hold returned while a commit was under way";
    passage.reset();
    EXPECT_EQ(holder.Join(), "");
    EXPECT_TRUE(held);
    gate.Release();
}

TEST(CommitGateTest, AGateNotHeldLetsEveryCommitGoOnAndAStopStillEndsIt)
{
    CommitGate gate;
    std::atomic<bool> stop{false};
    { const CommitGate::Passage passage = gate.Enter(&stop, "x"); }
    gate.Hold();
    gate.Release();
    { const CommitGate::Passage passage = gate.Enter(nullptr, "x"); }
    stop = true;
    EXPECT_THROW((void)gate.Enter(&stop, "x"), Error);
    EXPECT_EQ(gate.Waiting(), 0u);
    gate.Hold();   // returns: no commit is under way after the failed one
    gate.Release();
}

} // namespace
} // namespace kom
