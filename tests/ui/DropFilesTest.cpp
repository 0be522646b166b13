#include "ui/DropFiles.h"

#include "platform/Error.h"
#include "platform/Utf8Path.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kom::ui {
namespace {

namespace fs = std::filesystem;
using kom::test::ScratchFolder;
using kom::test::WriteFile;
using Log = std::vector<std::string>;

// Records every call of the window's status display in one log, which the
// fake operations share, so the order of everything can be checked.
class RecordingStatus final : public StatusIndicator {
public:
    explicit RecordingStatus(Log& log) : log_(log) {}
    void ShowBusy() override { log_.push_back("busy"); }
    void ShowIdle() override { log_.push_back("idle"); }
    void RepaintNow() override { log_.push_back("repaint"); }
    void Message(const std::string& text, const std::string& caption) override
    {
        log_.push_back("message " + caption + ": " + text);
    }
    void ShowError(const std::string& text) override { log_.push_back("error: " + text); }
    ProgressObserver* Progress() override { return &observer; }

    class NullObserver final : public ProgressObserver {
        void Started(std::size_t, std::uint64_t) override {}
        void Advanced(std::size_t, std::uint64_t) override {}
    } observer;

private:
    Log& log_;
};

struct Call {
    std::string operation;
    fs::path folder;
    fs::path name;
    ProgressObserver* progress = nullptr;
};

// Operations that log their call and then do what `fail` says.
struct FakeOperations {
    explicit FakeOperations(Log& shared) : log(shared) {}
    Log& log;
    std::vector<Call> calls;
    std::function<void()> fail = [] {};

    Operations Get()
    {
        auto record = [this](const char* operation) {
            return [this, operation](const fs::path& folder, const fs::path& name, const OperationOptions& options) {
                log.push_back(operation);
                calls.push_back({operation, folder, name, options.progress});
                fail();
            };
        };
        return {record("unpack"), record("pack")};
    }
};

// The two messages, word for word.
const std::string kOneItem = "message 提示: 每次仅能拖入一个文件或文件夹";
const std::string kUnknownItem = "message 坏掉了: 讨厌... 这种东西人家不认识啦>.<";

struct Fixture {
    Log log;
    RecordingStatus status{log};
    FakeOperations operations{log};

    void Drop(std::vector<fs::path> paths) { DropFiles(PathListDrop(std::move(paths)), status, operations.Get()); }
};

TEST(DropFilesTest, ArchiveNameInAnyCaseIsUnpackedFromItsFolder)
{
    ScratchFolder scratch;
    for (const char* name : {"X.KOM", "x.Kom", "a1.kom", "数据.kOm"}) {
        SCOPED_TRACE(name);
        Fixture f;
        const fs::path archive = scratch / PathFromUtf8(name);
        WriteFile(archive, "any bytes: the name alone decides");
        f.Drop({archive});

        EXPECT_EQ(f.log, (Log{"busy", "repaint", "unpack", "idle"}));
        ASSERT_EQ(f.operations.calls.size(), 1u);
        EXPECT_EQ(f.operations.calls[0].folder, scratch.path());
        EXPECT_EQ(f.operations.calls[0].name, PathFromUtf8(name));
        EXPECT_EQ(f.operations.calls[0].progress, &f.status.observer);
    }
}

TEST(DropFilesTest, FolderIsPackedUnderItsNameFollowingLinks)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    std::vector<std::string> names = {"a1"};
    std::error_code noLinks;   // creating links may need rights the test lacks (Windows)
    fs::create_directory_symlink(scratch / "a1", scratch / "link to a1", noLinks);
    if (!noLinks)
        names.push_back("link to a1");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Fixture f;
        f.Drop({scratch / name});

        EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle"}));
        ASSERT_EQ(f.operations.calls.size(), 1u);
        EXPECT_EQ(f.operations.calls[0].folder, scratch.path());
        EXPECT_EQ(f.operations.calls[0].name, fs::path(name));
    }
}

TEST(DropFilesTest, FolderNamedLikeAnArchiveIsUnpackedAndItsErrorReachesTheErrorBox)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data.kom");
    Log log;
    RecordingStatus status(log);
    DropFiles(PathListDrop({scratch / "data.kom"}), status);   // the library's own operations

    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "busy");
    EXPECT_EQ(log[1], "repaint");
    EXPECT_EQ(log[2].rfind("error: ", 0), 0u) << log[2];
    EXPECT_NE(log[2].find(Utf8FromPath(scratch / "data.kom")), std::string::npos) << log[2];
    EXPECT_EQ(log[3], "idle");
    EXPECT_FALSE(fs::exists(scratch / "data")) << "nothing is unpacked";
}

// "...kom" would unpack into the parent of its folder, "..kom" into its own:
// the window refuses them by the unpacker's own rule and shows why.
TEST(DropFilesTest, ArchiveNameThatLeavesNoFolderNameShowsItsErrorAndWritesNothing)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "inner");
    for (const char* name : {"...kom", "..kom"}) {
        SCOPED_TRACE(name);
        fs::copy_file(kom::test::TestData("basic.kom"), scratch / "inner" / name);
        Log log;
        RecordingStatus status(log);
        DropFiles(PathListDrop({scratch / "inner" / name}), status);   // the library's own operations

        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[2].rfind("error: " + Utf8FromPath(scratch / "inner" / name) + ": ", 0), 0u) << log[2];
        EXPECT_NE(log[2].find("not a plain folder name"), std::string::npos) << log[2];
        EXPECT_EQ(kom::test::FolderNames(scratch.path()), std::vector<std::string>{"inner"});
        EXPECT_EQ(kom::test::FolderNames(scratch / "inner"), std::vector<std::string>{name});
        fs::remove(scratch / "inner" / name);
    }
}

TEST(DropFilesTest, MoreThanOneItemShowsTheOneItemMessageOnly)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "folder");
    WriteFile(scratch / "a.kom", "");
    WriteFile(scratch / "b.kom", "");
    const std::vector<std::vector<fs::path>> drops = {
        {scratch / "a.kom", scratch / "b.kom"},
        {scratch / "a.kom", scratch / "folder"},
        {scratch / "folder", scratch / "a.kom", scratch / "b.kom"},
    };
    for (const auto& paths : drops) {
        SCOPED_TRACE(paths.size());
        Fixture f;
        f.Drop(paths);
        EXPECT_EQ(f.log, (Log{kOneItem}));
    }
}

TEST(DropFilesTest, AnythingElseShowsTheUnknownItemMessageOnly)
{
    ScratchFolder scratch;
    WriteFile(scratch / "notes.txt", "text");
    WriteFile(scratch / "data.kom.bak", "");
    fs::create_directory(scratch / "gone");
    fs::remove(scratch / "gone");
    const std::vector<std::vector<fs::path>> drops = {
        {scratch / "notes.txt"},      // a plain file
        {scratch / "data.kom.bak"},   // ".kom" not at the end
        {scratch / "gone"},           // vanished before the drop was handled
        {scratch / "kom"},            // shorter than ".kom", and not there
        {fs::path("/")},              // a root has no name to pack under
        {},                           // dropped text that named nothing
    };
    for (const auto& paths : drops) {
        SCOPED_TRACE(paths.empty() ? std::string("(none)") : paths[0].string());
        Fixture f;
        f.Drop(paths);
        EXPECT_EQ(f.log, (Log{kUnknownItem}));
    }
}

TEST(DropFilesTest, PathLongerThan254CharactersIsUsedWhole)
{
    ScratchFolder scratch;
    fs::path deep = scratch.path();
    while (deep.native().size() <= 300)
        deep /= std::string(40, 'd');
    fs::create_directories(deep / "pack me");
    WriteFile(deep / "Archive.KOM", "");
    ASSERT_GT((deep / "pack me").native().size(), 254u);

    Fixture f;
    f.Drop({deep / "pack me"});
    f.Drop({deep / "Archive.KOM"});

    EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle", "busy", "repaint", "unpack", "idle"}));
    ASSERT_EQ(f.operations.calls.size(), 2u);
    EXPECT_EQ(f.operations.calls[0].folder, deep);
    EXPECT_EQ(f.operations.calls[0].name, fs::path("pack me"));
    EXPECT_EQ(f.operations.calls[1].folder, deep);
    EXPECT_EQ(f.operations.calls[1].name, fs::path("Archive.KOM"));
}

TEST(DropFilesTest, FailedOperationShowsItsErrorThenIdleAndTheNextDropWorks)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    struct Failure {
        std::function<void()> raise;
        std::string text;
    };
    const std::vector<Failure> failures = {
        {[] { throw Error("/x/a1.kom", "entry 3", "data error"); }, "/x/a1.kom: entry 3: data error"},
        {[] { throw std::runtime_error("out of disk space"); }, "out of disk space"},
        {[] { throw 42; }, "unknown error"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.text);
        Fixture f;
        f.operations.fail = failure.raise;
        f.Drop({scratch / "a1.kom"});
        f.operations.fail = [] {};
        f.Drop({scratch / "a1"});

        EXPECT_EQ(f.log, (Log{"busy", "repaint", "unpack", "error: " + failure.text, "idle",   //
                              "busy", "repaint", "pack", "idle"}));
    }
}

// Holds the work back, as a worker thread does, until the test lets it run.
class HeldRunner final : public OperationRunner {
public:
    void Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished) override
    {
        work_ = std::move(work);
        finished_ = std::move(finished);
    }
    void Finish()
    {
        std::exception_ptr error;
        try {
            work_();
        } catch (...) {
            error = std::current_exception();
        }
        finished_(error);
    }

private:
    std::function<void()> work_;
    std::function<void(std::exception_ptr)> finished_;
};

TEST(DropFilesTest, WindowStaysBusyUntilTheRunnerReportsTheEnd)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        Fixture f;
        HeldRunner runner;
        f.operations.fail = [fails] {
            if (fails)
                throw std::runtime_error("disk full");
        };
        {
            // The operations given may be gone by the time the work runs.
            const Operations operations = f.operations.Get();
            DropFiles(PathListDrop({scratch / "a1"}), f.status, operations, runner);
        }
        EXPECT_EQ(f.log, (Log{"busy", "repaint"}));

        runner.Finish();
        if (fails)
            EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "error: disk full", "idle"}));
        else
            EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle"}));
    }
}

} // namespace
} // namespace kom::ui
