#include "ui/DropFiles.h"

#include "ops/DamagedEntries.h"
#include "platform/Error.h"
#include "platform/Utf8Path.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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
        if (whileMessage)
            std::exchange(whileMessage, nullptr)();
    }
    void ShowError(const std::string& text) override { log_.push_back("error: " + text); }
    bool Confirm(const std::string& text, const std::string& caption, const std::string& yes,
                 const std::string& no) override
    {
        log_.push_back("ask " + caption + ": " + text + " [" + yes + "/" + no + "]");
        if (closeWhileAsked)
            stop = true;
        return answer;
    }
    int ChooseOfThree(const std::string& text, const std::string& caption, const std::string& first,
                      const std::string& second, const std::string& cancel) override
    {
        log_.push_back("ask " + caption + ": " + text + " [" + first + "/" + second + "/" + cancel + "]");
        if (closeWhileAsked)
            stop = true;
        return choice;
    }
    void ShowOutcome(const std::string& lead, const std::string& name) override
    {
        log_.push_back("outcome: " + lead + "|" + name);
    }
    ProgressObserver* Progress() override { return &observer; }
    const std::atomic<bool>* StopRequest() override { return &stop; }
    CommitGate* CommitBarrier() override { return &gate; }

    // What reaches the window's own observer.
    class Observer final : public ProgressObserver {
    public:
        void Started(std::size_t entries, std::uint64_t bytes) override
        {
            heard.push_back("started " + std::to_string(entries) + " " + std::to_string(bytes));
        }
        void Advanced(std::size_t entries, std::uint64_t bytes) override
        {
            heard.push_back("advanced " + std::to_string(entries) + " " + std::to_string(bytes));
        }
        void Worked(std::uint64_t bytes) override { heard.push_back("worked " + std::to_string(bytes)); }
        // Kept apart from the shared log, so progress reports don't disturb the order of steps
        // compared there.
        Log heard;
    } observer;
    std::atomic<bool> stop{false};
    CommitGate gate;
    bool answer = false;            // to every question of two answers
    int choice = 2;                 // to every question of three: cancel
    bool closeWhileAsked = false;   // the window is closed while a question is open
    std::function<void()> whileMessage;   // once, while the next message box is open

private:
    Log& log_;
};

// One call of a fake, with folder and name kept separate exactly as DropFiles split the dropped
// path. `operation` is "unpack", "pack" or "count".
struct Call {
    std::string operation;
    fs::path folder;
    fs::path name;
    // The address of the flag, so a test can check that it is the window's own; the counters store
    // null here.
    const std::atomic<bool>* stop = nullptr;
};

// Operations that log their call and then do what `fail` says.
struct FakeOperations {
    explicit FakeOperations(Log& shared) : log(shared) {}
    Log& log;
    std::vector<Call> calls;
    std::function<void()> fail = [] {};
    std::size_t entries = 2;   // reported as done, through the options' observer
    // Files an unpack would replace with other bytes; nullopt: no names
    // are offered, as before the question existed.
    std::optional<std::vector<std::string>> differing;
    std::function<void()> failCounting = [] {};
    // Entries a pack would leave out of the archive it replaces; nullopt:
    // no names are offered.
    std::optional<std::vector<std::string>> leftOut;
    // Whether a pack that keeps those entries is offered.
    bool keeping = true;
    // Files in the sub-folders of a packed folder, reported by the pack.
    std::size_t notPacked = 0;
    // The commit barrier each operation was given.
    std::vector<CommitGate*> gates;

    Operations Get()
    {
        auto record = [this](const char* operation) {
            return [this, operation](const fs::path& folder, const fs::path& name, const OperationOptions& options) {
                log.push_back(operation);
                calls.push_back({operation, folder, name, options.stop});
                gates.push_back(options.commitGate);
                options.progress->Started(entries, 10 * entries);
                options.progress->Worked(4);
                if (entries > 0)
                    options.progress->Advanced(entries, 10 * entries);
                fail();
                return Written(folder / PathFromUtf8("out 目录"), notPacked);
            };
        };
        Operations operations{record("unpack"), record("pack")};
        if (keeping)
            operations.packKeeping = record("pack keeping");
        if (differing)
            operations.differing = [this](const fs::path& folder, const fs::path& name, const OperationOptions&) {
                log.push_back("count");
                calls.push_back({"count", folder, name, nullptr});
                failCounting();
                return *differing;
            };
        if (leftOut)
            operations.leftOut = [this](const fs::path& folder, const fs::path& name, const OperationOptions&) {
                log.push_back("count");
                calls.push_back({"count", folder, name, nullptr});
                failCounting();
                return *leftOut;
            };
        return operations;
    }
};

// The two messages, word for word.
const std::string kOneItem = "message 提示: 每次仅能拖入一个文件或文件夹";
const std::string kUnknownItem = "message 坏掉了: 讨厌... 这种东西人家不认识啦>.<";
// The outcome of an operation that reported two entries done.
const std::string kTwoUnpacked = "outcome: 已解包 2 个文件 → |out 目录";
const std::string kTwoPacked = "outcome: 已打包 2 个文件 → |out 目录";
// After a question was cancelled.
const std::string kCancelled = "outcome: 已取消，未写入任何文件|";

// Member order matters: `status` and `operations` bind to `log` while they are constructed, so it
// has to come first, and it is destroyed last.
struct Fixture {
    Log log;
    RecordingStatus status{log};
    FakeOperations operations{log};

    // Asks for the operations anew on each drop, so settings changed between two drops count for
    // the second one.
    void Drop(std::vector<fs::path> paths) { DropFiles(PathListDrop(std::move(paths)), status, operations.Get()); }
};

// The case of the letters in ".kom" must not matter for choosing to unpack, yet the name must be
// passed on with its own case.
TEST(DropFilesTest, ArchiveNameInAnyCaseIsUnpackedFromItsFolder)
{
    ScratchFolder scratch;
    for (const char* name : {"X.KOM", "x.Kom", "a1.kom", "数据.kOm"}) {
        SCOPED_TRACE(name);
        Fixture f;
        const fs::path archive = scratch / PathFromUtf8(name);
        WriteFile(archive, "any bytes: the name alone decides");
        f.Drop({archive});

        // The window goes idle before the outcome is shown; the other order would fail here.
        EXPECT_EQ(f.log, (Log{"busy", "repaint", "unpack", "idle", kTwoUnpacked}));
        // Asserted, not just expected, because the lines below index the first call.
        ASSERT_EQ(f.operations.calls.size(), 1u);
        EXPECT_EQ(f.operations.calls[0].folder, scratch.path());
        EXPECT_EQ(f.operations.calls[0].name, PathFromUtf8(name));
        EXPECT_EQ(f.operations.calls[0].stop, &f.status.stop);
        EXPECT_EQ(f.operations.gates, std::vector<CommitGate*>{&f.status.gate}) << "it commits as the window lets it";
        EXPECT_EQ(f.status.observer.heard, (Log{"started 2 20", "worked 4", "advanced 2 20"}))
            << "the operation's progress reaches the window";
    }
}

// A link to a folder counts as a folder, but it is packed under the link's name and in the link's
// parent; resolving it first would give "a1" for both.
TEST(DropFilesTest, FolderIsPackedUnderItsNameFollowingLinks)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    std::vector<std::string> names = {"a1"};
    std::error_code noLinks;   // creating links may need rights the test lacks (Windows)
    // The overload with an error code doesn't throw, so where links can't be made the test goes on
    // with the real folder alone.
    fs::create_directory_symlink(scratch / "a1", scratch / "link to a1", noLinks);
    if (!noLinks)
        names.push_back("link to a1");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Fixture f;
        f.Drop({scratch / name});

        EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle", kTwoPacked}));
        ASSERT_EQ(f.operations.calls.size(), 1u);
        EXPECT_EQ(f.operations.calls[0].folder, scratch.path());
        EXPECT_EQ(f.operations.calls[0].name, fs::path(name));
        EXPECT_EQ(f.operations.calls[0].stop, &f.status.stop);
        EXPECT_EQ(f.operations.gates, std::vector<CommitGate*>{&f.status.gate}) << "it commits as the window lets it";
    }
}

// The name decides before the kind of item does: a folder called "data.kom" goes to the unpacker,
// which then fails on it, and is not packed.
TEST(DropFilesTest, FolderNamedLikeAnArchiveIsUnpackedAndItsErrorReachesTheErrorBox)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data.kom");
    Log log;
    RecordingStatus status(log);
    DropFiles(PathListDrop({scratch / "data.kom"}), status);   // the library's own operations

    // Exactly four entries also rules out an outcome after the error.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "busy");
    EXPECT_EQ(log[1], "repaint");
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // check.
    EXPECT_EQ(log[2].rfind("error: 解包失败\n", 0), 0u) << log[2];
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
        // The contents are those of an archive from the test data, while the error expected below
        // is about the name.
        fs::copy_file(kom::test::TestData("basic.kom"), scratch / "inner" / name);
        Log log;
        RecordingStatus status(log);
        DropFiles(PathListDrop({scratch / "inner" / name}), status);   // the library's own operations

        ASSERT_EQ(log.size(), 4u);
        // The text must begin with the headline and the full path; the reason after it is checked
        // separately, by a phrase only.
        EXPECT_EQ(log[2].rfind("error: 解包失败\n" + Utf8FromPath(scratch / "inner" / name) + ": ", 0), 0u) << log[2];
        EXPECT_NE(log[2].find("not a plain folder name"), std::string::npos) << log[2];
        // Both places where such a name could unpack to are listed, the folder itself on the next
        // line and its parent here, so a stray file or folder in either one fails the test.
        EXPECT_EQ(kom::test::FolderNames(scratch.path()), std::vector<std::string>{"inner"});
        EXPECT_EQ(kom::test::FolderNames(scratch / "inner"), std::vector<std::string>{name});
        // Removed so that the next name again finds itself alone in the folder.
        fs::remove(scratch / "inner" / name);
    }
}

// The count is checked before the kind of item: even a mix of valid archives and folders, in
// either order, brings up one message and never turns the window busy.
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

// Covers items that are neither a folder nor named like an archive. An empty drop belongs here
// too: it gets this message and not the one about too many items.
TEST(DropFilesTest, AnythingElseShowsTheUnknownItemMessageOnly)
{
    ScratchFolder scratch;
    WriteFile(scratch / "notes.txt", "text");
    WriteFile(scratch / "data.kom.bak", "");
    fs::create_directory(scratch / "gone");
    // Made and removed again, so the path is well formed and did exist, but is no folder when the
    // drop is looked at.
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
        // An empty drop has no first path to read, so it gets a label of its own.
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
    // Each round adds a separator and 40 letters, so a scratch path of usual length ends up
    // between 301 and 341 characters. Short components are used because a single name has a limit
    // of its own on common file systems.
    while (deep.native().size() <= 300)
        deep /= std::string(40, 'd');
    fs::create_directories(deep / "pack me");
    WriteFile(deep / "Archive.KOM", "");
    // Guards the test itself: with a shorter path the checks below would pass without showing
    // anything.
    ASSERT_GT((deep / "pack me").native().size(), 254u);

    Fixture f;
    f.Drop({deep / "pack me"});
    // Same fixture as the drop above, so both runs add to one log and one list of calls.
    f.Drop({deep / "Archive.KOM"});

    EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle", kTwoPacked, "busy", "repaint", "unpack", "idle", kTwoUnpacked}));
    ASSERT_EQ(f.operations.calls.size(), 2u);
    EXPECT_EQ(f.operations.calls[0].folder, deep);
    EXPECT_EQ(f.operations.calls[0].name, fs::path("pack me"));
    EXPECT_EQ(f.operations.calls[1].folder, deep);
    EXPECT_EQ(f.operations.calls[1].name, fs::path("Archive.KOM"));
}

// An exception must not escape the drop or leave the window busy, whatever its type. The same
// fixture then takes a drop that succeeds, which shows that nothing of the failure stays behind.
TEST(DropFilesTest, FailedOperationShowsItsErrorThenIdleAndTheNextDropWorks)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    struct Failure {
        std::function<void()> raise;
        std::string text;
    };
    // One case for each way to get at a reason: the project's Error, which joins path, entry and
    // reason with colons; a standard exception with its plain text; and a thrown int, which has no
    // text and becomes "unknown error".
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
        f.Drop({scratch / "a1"});
        // Clears the failure, so the third drop succeeds on the folder whose packing has just
        // failed.
        f.operations.fail = [] {};
        f.Drop({scratch / "a1"});

        // A Chinese line says what failed; the full reason follows.
        EXPECT_EQ(f.log, (Log{"busy", "repaint", "unpack", "error: 解包失败\n" + failure.text, "idle",   //
                              "busy", "repaint", "pack", "error: 打包失败\n" + failure.text, "idle",   //
                              "busy", "repaint", "pack", "idle", kTwoPacked}));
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
    // Runs the work held; its end may hand the runner the next.
    void Finish()
    {
        auto work = std::exchange(work_, nullptr);
        auto finished = std::exchange(finished_, nullptr);
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        finished(error);
    }
    bool Holding() const { return work_ != nullptr; }

private:
    std::function<void()> work_;
    std::function<void(std::exception_ptr)> finished_;
};

// Splits one drop in two: after DropFiles returns only the busy state may show, and the operation,
// its error or outcome and the idle state follow once the runner finishes.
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
            // `operations` is destroyed right after this call, so the stored work must hold its
            // own copy. The fake it points back to, `f.operations`, lives on.
            DropFiles(PathListDrop({scratch / "a1"}), f.status, operations, runner);
        }
        EXPECT_EQ(f.log, (Log{"busy", "repaint"}));

        runner.Finish();
        if (fails)
            EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "error: 打包失败\ndisk full", "idle"}));
        else
            EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle", kTwoPacked}));
    }
}

TEST(DropFilesTest, DamagedArchiveSaysHowManyEntriesCouldNotBeWrittenAndNamesAtMostTen)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    struct Case {
        std::size_t damaged;
        std::string lead;
        std::size_t named;
        std::string rest;   // the last line, after the names
    };
    for (const Case& c : std::vector<Case>{{1, "有 1 个文件损坏，其余已解包", 1, ""},
                                           {3, "有 3 个文件损坏，其余已解包", 3, ""},
                                           {10, "有 10 个文件损坏，其余已解包", 10, ""},
                                           {11, "有 11 个文件损坏，其余已解包", 10, "\n…以及另外 1 个"},
                                           {1234, "有 1,234 个文件损坏，其余已解包", 10, "\n…以及另外 1,224 个"}}) {
        SCOPED_TRACE(c.damaged);
        std::vector<DamagedEntry> damaged;
        for (std::size_t i = 0; i < c.damaged; ++i)
            damaged.push_back({"entry" + std::to_string(i) + ".txt", "data error"});
        // A name is text from the archive: shown escaped.
        damaged[0].entry = "bad\x1b[2Jname";
        const DamagedEntriesError error("/x/a1.kom", damaged);
        Fixture f;
        f.operations.entries = c.damaged + 1170;   // every entry is done, the damaged ones too
        f.operations.fail = [&] { throw error; };
        f.Drop({scratch / "a1.kom"});

        std::string list = "/x/a1.kom:\nbad\\x1b[2Jname: data error";
        for (std::size_t i = 1; i < c.named; ++i)
            list += "\nentry" + std::to_string(i) + ".txt: data error";
        // After the box: what the others came to, and where.
        EXPECT_EQ(f.log, (Log{"busy", "repaint", "unpack", "error: " + c.lead + "\n" + list + c.rest, "idle",
                              "outcome: 已解包 1,170 个文件，" + GroupedCount(c.damaged) + " 个损坏 → |a1"}));
    }
}

// n names: "f1.lua", "f2.lua", ...
std::vector<std::string> Names(std::size_t n)
{
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= n; ++i)
        names.push_back("f" + std::to_string(i) + ".lua");
    return names;
}

TEST(DropFilesTest, UnpackOverDifferingFilesAsksOnceNamingThemAndCancelWritesNothing)
{
    ScratchFolder scratch;
    const std::vector<std::string> three = {"config.xml", "b\x1b.lua", "c.lua"};
    const std::string ask3 = "ask 提示: " + OverwriteText({"config.xml", "b\x1b.lua", "c.lua"}, "a1") + " [覆盖/取消]";
    struct Case {
        std::string name;
        std::vector<std::string> differing;
        bool answer;
        bool closeWhileAsked;
        Log log;
    };
    const std::vector<Case> cases = {
        // Nothing differs (a plain re-unpack, or no folder yet): no question.
        {"a1.kom", {}, false, false, {"busy", "repaint", "count", "unpack", "idle", kTwoUnpacked}},
        // Cancel (also Escape, closing the box, the default): idle, no unpack.
        {"a1.kom", three, false, false, {"busy", "repaint", "count", ask3, "idle", kCancelled}},
        {"a1.kom", three, true, false, {"busy", "repaint", "count", ask3, "unpack", "idle", kTwoUnpacked}},
        // The window was closed while the question was open: nothing written.
        {"a1.kom", three, true, true, {"busy", "repaint", "count", ask3, "idle"}},
        // The folder's name, escaped (a mark that turns text around); ten
        // named, then the count of the rest, grouped.
        {"a\u202e.KOM", Names(1498), false, false,
         {"busy", "repaint", "count", "ask 提示: " + OverwriteText(Names(1498), "a\u202e") + " [覆盖/取消]", "idle",
          kCancelled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.at(3));
        Fixture f;
        WriteFile(scratch / PathFromUtf8(c.name), "");
        f.operations.differing = c.differing;
        f.status.answer = c.answer;
        f.status.closeWhileAsked = c.closeWhileAsked;
        f.Drop({scratch / PathFromUtf8(c.name)});
        EXPECT_EQ(f.log, c.log);
        ASSERT_FALSE(f.operations.calls.empty());
        EXPECT_EQ(f.operations.calls[0].folder, scratch.path());
        EXPECT_EQ(f.operations.calls[0].name, PathFromUtf8(c.name));
    }
}

// The question's text names the files: every one of ten, then ten and how
// many more; one alone in the sentence itself; names escaped.
TEST(DropFilesTest, QuestionsNameTenFilesThenTheCountOfTheRest)
{
    const std::string overwrite = OverwriteText({"a.lua", "b\x1b.lua"}, "data");
    EXPECT_NE(overwrite.find("\na.lua\nb\\x1b.lua\n"), std::string::npos) << overwrite;
    EXPECT_NE(overwrite.find("data"), std::string::npos) << overwrite;
    const std::string one = OverwriteText({"config.xml"}, "data");
    EXPECT_NE(one.find("config.xml"), std::string::npos) << one;
    EXPECT_EQ(one.find('\n'), std::string::npos) << one;
    for (const std::size_t n : {std::size_t{10}, std::size_t{11}, std::size_t{1498}}) {
        SCOPED_TRACE(n);
        for (const std::string& text : {OverwriteText(Names(n), "data"), LeftOutText(Names(n), "data.Kom", "data")}) {
            for (std::size_t i = 1; i <= 10; ++i)
                EXPECT_NE(text.find("\nf" + std::to_string(i) + ".lua\n"), std::string::npos) << text;
            EXPECT_EQ(text.find("f11.lua"), std::string::npos) << text;
            const std::string more = n == 10 ? "" : "…and " + GroupedCount(n - 10) + " more";
            EXPECT_EQ(text.find("…and") != std::string::npos, n > 10) << text;
            if (n > 10)
                EXPECT_NE(text.find(more), std::string::npos) << text;
        }
    }
    const std::string left = LeftOutText({"only.lua"}, "data.Kom", "data");
    EXPECT_NE(left.find("only.lua"), std::string::npos) << left;
    EXPECT_NE(left.find(" it "), std::string::npos) << "one entry is \"it\": " << left;
    EXPECT_EQ(left.find("them"), std::string::npos) << left;
}

TEST(DropFilesTest, CountingThatFailsOrIsStoppedUnpacksNothing)
{
    ScratchFolder scratch;
    WriteFile(scratch / "a1.kom", "");
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        Fixture f;
        f.operations.differing = Names(1);
        const Error fault(scratch / "a1.kom", "not an archive");
        f.operations.failCounting = [&] {
            if (stopped)
                f.status.stop = true;
            throw fault;
        };
        f.Drop({scratch / "a1.kom"});
        if (stopped)
            EXPECT_EQ(f.log, (Log{"busy", "repaint", "count", "idle"}));
        else
            EXPECT_EQ(f.log, (Log{"busy", "repaint", "count",
                                  "error: 解包失败\n" + std::string(fault.what()), "idle"}));
    }
}

TEST(DropFilesTest, PackingNeverAsksAboutDifferingFilesNorUnpackingAboutEntriesLeftOut)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    WriteFile(scratch / "a1.kom", "");
    Fixture f;
    f.operations.differing = Names(5);
    f.Drop({scratch / "a1"});
    EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle", kTwoPacked}));
    Fixture g;
    g.operations.leftOut = Names(5);
    g.Drop({scratch / "a1.kom"});
    EXPECT_EQ(g.log, (Log{"busy", "repaint", "unpack", "idle", kTwoUnpacked}));
}

// Keep (the default) brings the archive in line with the folder and keeps
// the entries it lacks; don't keep packs exactly the folder's files.
TEST(DropFilesTest, PackOverAnArchiveWithEntriesLeftOutAsksKeepDropOrCancel)
{
    const std::vector<std::string> left = Names(1400);
    const std::string words = " [" + KeepWord() + "/" + DropWord() + "/取消]";
    const std::string ask = "ask 提示: " + LeftOutText(left, "partial.Kom", "partial") + words;
    const std::string kTwoKept = "outcome: 已打包 2 个文件 → |out 目录";
    struct Case {
        std::string folder;
        std::string archive;   // beside the folder, when not empty
        std::vector<std::string> leftOut;
        int choice;
        bool closeWhileAsked;
        Log log;
    };
    const std::vector<Case> cases = {
        // Nothing left out (no archive yet, or every entry has its file): no question.
        {"partial", "", {}, 2, false, {"busy", "repaint", "count", "pack", "idle", kTwoPacked}},
        // Cancel (also Escape, closing the box): idle, no pack.
        {"partial", "partial.Kom", left, 2, false, {"busy", "repaint", "count", ask, "idle", kCancelled}},
        {"partial", "partial.Kom", left, 0, false,
         {"busy", "repaint", "count", ask, "pack keeping", "idle", kTwoKept}},
        {"partial", "partial.Kom", left, 1, false, {"busy", "repaint", "count", ask, "pack", "idle", kTwoPacked}},
        // The window was closed while the question was open: nothing written.
        {"partial", "partial.Kom", left, 0, true, {"busy", "repaint", "count", ask, "idle"}},
        // The archive the pack replaces, under its own letter case; the
        // folder's name escaped; one entry.
        {"a\u202e", "A\u202e.kom", {"x.lua"}, 2, false,
         {"busy", "repaint", "count", "ask 提示: " + LeftOutText({"x.lua"}, "A\u202e.kom", "a\u202e") + words, "idle",
          kCancelled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.at(3));
        ScratchFolder scratch;
        fs::create_directory(scratch / PathFromUtf8(c.folder));
        if (!c.archive.empty())
            WriteFile(scratch / PathFromUtf8(c.archive), "");
        Fixture f;
        f.operations.leftOut = c.leftOut;
        f.status.choice = c.choice;
        f.status.closeWhileAsked = c.closeWhileAsked;
        f.Drop({scratch / PathFromUtf8(c.folder)});
        EXPECT_EQ(f.log, c.log);
        for (const Call& call : f.operations.calls) {
            EXPECT_EQ(call.folder, scratch.path()) << call.operation;
            EXPECT_EQ(call.name, PathFromUtf8(c.folder)) << call.operation;
        }
    }
    // Without a pack that keeps them, the question offers the pack and cancel.
    ScratchFolder scratch;
    fs::create_directory(scratch / "partial");
    Fixture f;
    f.operations.leftOut = left;
    f.operations.keeping = false;
    f.status.answer = true;
    f.Drop({scratch / "partial"});
    EXPECT_EQ(f.log, (Log{"busy", "repaint", "count", "ask 提示: " + LeftOutText(left, "partial.Kom", "partial") +
                                                           " [" + DropWord() + "/取消]",
                          "pack", "idle", kTwoPacked}));
}

TEST(DropFilesTest, CountingEntriesLeftOutThatFailsOrIsStoppedPacksNothing)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        Fixture f;
        f.operations.leftOut = Names(1);
        const Error fault(scratch / "a1" / "x", "cannot pack: the link points nowhere");
        f.operations.failCounting = [&] {
            if (stopped)
                f.status.stop = true;
            throw fault;
        };
        f.Drop({scratch / "a1"});
        if (stopped)
            EXPECT_EQ(f.log, (Log{"busy", "repaint", "count", "idle"}));
        else
            EXPECT_EQ(f.log, (Log{"busy", "repaint", "count", "error: 打包失败\n" + std::string(fault.what()), "idle"}));
    }
}

// The number in the outcome comes from the progress reports, since the operation returns just a
// path. The 0 case has a start report only, and the larger ones check the grouping, as 1234567
// gives 1,234,567.
TEST(DropFilesTest, OutcomeCountsTheEntriesDoneWithTheirThousandsGrouped)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    for (const auto& [entries, text] : std::vector<std::pair<std::size_t, std::string>>{
             {0, "已打包 0 个文件 → |out 目录"}, {1, "已打包 1 个文件 → |out 目录"},
             {1120, "已打包 1,120 个文件 → |out 目录"}, {1234567, "已打包 1,234,567 个文件 → |out 目录"}}) {
        SCOPED_TRACE(entries);
        Fixture f;
        f.operations.entries = entries;
        f.Drop({scratch / "a1"});
        EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle", "outcome: " + text}));
    }
}

TEST(DropFilesTest, PackThatLeftSubFoldersOutSaysHowManyFilesTheyHeld)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    for (const auto& [notPacked, text] : std::vector<std::pair<std::size_t, std::string>>{
             {0, "已打包 2 个文件 → |out 目录"},
             {1, "已打包 2 个文件（子文件夹中的 1 个文件未打包）→ |out 目录"},
             {1500, "已打包 2 个文件（子文件夹中的 1,500 个文件未打包）→ |out 目录"}}) {
        SCOPED_TRACE(notPacked);
        Fixture f;
        f.operations.notPacked = notPacked;
        f.Drop({scratch / "a1"});
        EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle", "outcome: " + text}));
    }
}

TEST(DropFilesTest, StoppedOperationEndsIdleWithoutErrorBoxOrOutcome)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        Fixture f;
        HeldRunner runner;
        // Stops as the library's operations do: an error once asked to.
        f.operations.fail = [&] {
            if (fails)
                ThrowIfStopped(OperationOptions{0, nullptr, &f.status.stop}, scratch / "a1.Kom");
        };
        DropFiles(PathListDrop({scratch / "a1"}), f.status, f.operations.Get(), runner);
        f.status.stop = true;   // the window was closed meanwhile
        runner.Finish();

        EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle"}));
    }
    // An unpack with damaged entries that ended as the window was closed:
    // no box, and no outcome either.
    WriteFile(scratch / "a1.kom", "");
    Fixture f;
    HeldRunner runner;
    const DamagedEntriesError damaged(scratch / "a1.kom", {{"x.txt", "data error"}});
    f.operations.fail = [&] { throw damaged; };
    DropFiles(PathListDrop({scratch / "a1.kom"}), f.status, f.operations.Get(), runner);
    f.status.stop = true;
    runner.Finish();
    EXPECT_EQ(f.log, (Log{"busy", "repaint", "unpack", "idle"}));
}

TEST(DropFilesTest, StartArgumentsAreADropOfAbsolutePaths)
{
    ScratchFolder scratch;
    const fs::path folder = PathFromUtf8("folder with 空格");
    fs::create_directory(scratch / folder);
    WriteFile(scratch / "data.KOM", "");
    struct Case {
        std::vector<fs::path> arguments;
        Log log;
    };
    const std::vector<Case> cases = {
        {{folder}, {"busy", "repaint", "pack", "idle", kTwoPacked}},
        {{"data.KOM"}, {"busy", "repaint", "unpack", "idle", kTwoUnpacked}},
        {{"notes.txt"}, {kUnknownItem}},
        // Several (a file manager's action on a selection): worked in turn,
        // then one box that names each one's outcome.
        {{"data.KOM", folder},
         {"busy", "repaint", "unpack", "idle", kTwoUnpacked, "busy", "repaint", "pack", "idle", kTwoPacked,
          "outcome: " + SeriesTotal(2, 0) + "|",
          "message 提示: " + SeriesLead(2) + "\n已解包 2 个文件 → out 目录\n已打包 2 个文件 → out 目录\n" +
              SeriesTotal(2, 0)}},
    };
    // Relative to the folder the program was started in.
    struct InFolder {
        fs::path previous = fs::current_path();
        ~InFolder() { fs::current_path(previous); }
    } restore;
    fs::current_path(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.front());
        Fixture f;
        const PathListDrop drop = DropOfArguments(c.arguments);
        ASSERT_EQ(drop.Count(), c.arguments.size());
        for (std::size_t i = 0; i < drop.Count(); ++i)
            EXPECT_EQ(drop.Item(i), scratch / c.arguments[i]);
        OpenPaths(drop, f.status, f.operations.Get());
        EXPECT_EQ(f.log, c.log);
        for (const Call& call : f.operations.calls)
            EXPECT_EQ(call.folder, scratch.path());
    }
}

// Paths given at start are each worked as a drop of them alone, whatever
// came of the one before: a failure (its error box), a cancelled question,
// something that is neither (named in the summary only, without the drop's
// message); a drop of several keeps its refusal.
TEST(DropFilesTest, SeveralStartPathsAreWorkedInTurnWithOneLineEachAndASummary)
{
    ScratchFolder scratch;
    WriteFile(scratch / "bad.kom", "");
    WriteFile(scratch / "asks.kom", "");
    WriteFile(scratch / "notes.txt", "");
    fs::create_directory(scratch / "mod");
    const std::vector<fs::path> paths = {scratch / "bad.kom", scratch / "asks.kom", scratch / "notes.txt",
                                         scratch / "mod"};
    const auto shown = [&](const char* name) { return ShownName(Utf8FromPath(scratch / name)); };
    Fixture f;
    // bad.kom: nothing differs, and its unpack fails; asks.kom: two files
    // differ, and the question is cancelled.
    f.operations.differing.emplace();
    int counted = 0;
    f.operations.failCounting = [&] { f.operations.differing = counted++ == 0 ? Names(0) : Names(2); };
    int ran = 0;
    const Error fault(scratch / "bad.kom", "not a KOM archive");
    f.operations.fail = [&] {
        if (ran++ == 0)
            throw fault;
    };
    OpenPaths(PathListDrop(paths), f.status, f.operations.Get());
    const std::string total = SeriesTotal(1, 3);
    const std::string summary = SeriesLead(4) + "\n" + FailedLine(OperationKind::Unpack, shown("bad.kom")) + "\n" +
                                CancelledLine(shown("asks.kom")) + "\n" + RefusedLine(shown("notes.txt")) +
                                "\n已打包 2 个文件 → out 目录\n" + total;
    EXPECT_EQ(f.log, (Log{"busy", "repaint", "count", "unpack", "error: 解包失败\n" + std::string(fault.what()), "idle",
                          "busy", "repaint", "count",
                          "ask 提示: " + OverwriteText(Names(2), "asks") + " [覆盖/取消]", "idle", kCancelled,
                          "busy", "repaint", "pack", "idle", kTwoPacked,
                          "outcome: " + total + "|", "message 提示: " + summary}));

    // Closing the window during the first item's question: nothing more is
    // worked, and no summary.
    Fixture g;
    g.operations.differing = Names(1);
    g.status.closeWhileAsked = true;
    OpenPaths(PathListDrop(paths), g.status, g.operations.Get());
    EXPECT_EQ(g.log, (Log{"busy", "repaint", "count", "ask 提示: " + OverwriteText(Names(1), "bad") + " [覆盖/取消]",
                          "idle"}));

    // Dropped together, they keep the drop's refusal.
    Fixture h;
    DropFiles(PathListDrop(paths), h.status, h.operations.Get());
    EXPECT_EQ(h.log, (Log{kOneItem}));
}

// The window's queue: paths handed while a job runs join it and are worked
// after it, and the box at its end names every item, the first one too.
TEST(DropFilesTest, PathsHandedWhileAJobRunsAreWorkedInTurnAfterItAndSummedUpWithIt)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "mod");
    WriteFile(scratch / "notes.txt", "");
    WriteFile(scratch / "data.kom", "");
    const auto shown = [&](const char* name) { return ShownName(Utf8FromPath(scratch / name)); };
    struct Case {
        const char* name;
        bool dropped;   // the job began as a drop on the window, else as a path given
    };
    for (const Case& c : {Case{"a drop", true}, Case{"a path given", false}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        HeldRunner runner;
        const Operations operations = f.operations.Get();
        WorkQueue queue(f.status, operations, runner);
        if (c.dropped)
            queue.DropOn(PathListDrop({scratch / "mod"}));
        else
            queue.Open({scratch / "mod"});
        EXPECT_TRUE(queue.Working());
        // Handed in two messages while the pack runs; a drop meanwhile is
        // refused as the window refuses it.
        queue.Open({scratch / "notes.txt"});
        queue.DropOn(PathListDrop({scratch / "data.kom"}));
        queue.Open({scratch / "data.kom"});
        EXPECT_EQ(f.log, (Log{"busy", "repaint"}));
        runner.Finish();
        ASSERT_TRUE(runner.Holding());
        runner.Finish();
        EXPECT_FALSE(runner.Holding());
        EXPECT_FALSE(queue.Working());
        const std::string total = SeriesTotal(2, 1);
        const std::string summary = SeriesLead(3) + "\n已打包 2 个文件 → out 目录\n" + RefusedLine(shown("notes.txt")) +
                                    "\n已解包 2 个文件 → out 目录\n" + total;
        EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle", kTwoPacked, "busy", "repaint", "unpack", "idle",
                              kTwoUnpacked, "outcome: " + total + "|", "message 提示: " + summary}));
        ASSERT_EQ(f.operations.calls.size(), 2U);
        EXPECT_EQ(f.operations.calls[1].name, "data.kom");
    }
}

TEST(DropFilesTest, PathsHandedWhileABoxIsOpenJoinItsJobOrAfterItsLastBoxFollowIt)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "mod");
    WriteFile(scratch / "notes.txt", "");
    WriteFile(scratch / "data.kom", "");
    const std::string refused = RefusedLine(ShownName(Utf8FromPath(scratch / "notes.txt")));
    const std::string total = SeriesTotal(1, 1);
    const Log alone = {"busy", "repaint", "unpack", "idle", kTwoUnpacked};
    struct Case {
        const char* name;
        std::vector<fs::path> first;
        bool dropped;
        Log expected;   // the box open as the paths arrive, then what follows
    };
    const std::string packedThenRefused = SeriesLead(2) + "\n已打包 2 个文件 → out 目录\n" + refused + "\n" + total;
    const std::string refusedThenUnpacked = SeriesLead(2) + "\n" + refused + "\n已解包 2 个文件 → out 目录\n" + total;
    const Case cases[] = {
        // The last box of a job: a job of their own, alone, after it.
        {"the summary of a series", {scratch / "mod", scratch / "notes.txt"}, false,
         {"busy", "repaint", "pack", "idle", kTwoPacked, "outcome: " + total + "|", "message 提示: " + packedThenRefused,
          "busy", "repaint", "unpack", "idle", kTwoUnpacked}},
        {"the refusal of a drop of two", {scratch / "mod", scratch / "notes.txt"}, true,
         {kOneItem, "busy", "repaint", "unpack", "idle", kTwoUnpacked}},
        // A box of an item: they join its job.
        {"the unknown item's message", {scratch / "notes.txt"}, false,
         {kUnknownItem, "busy", "repaint", "unpack", "idle", kTwoUnpacked, "outcome: " + total + "|",
          "message 提示: " + refusedThenUnpacked}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Operations operations = f.operations.Get();
        InlineRunner runner;
        WorkQueue queue(f.status, operations, runner);
        bool workingMeanwhile = false;
        f.status.whileMessage = [&] {
            workingMeanwhile = queue.Working();
            queue.Open({scratch / "data.kom"});
        };
        if (c.dropped)
            queue.DropOn(PathListDrop(c.first));
        else
            queue.Open(c.first);
        EXPECT_TRUE(workingMeanwhile);
        EXPECT_FALSE(queue.Working());
        EXPECT_EQ(f.log, c.expected);
    }
}

TEST(DropFilesTest, ClosingTheWindowLeavesWhatWasHandedUndone)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "mod");
    WriteFile(scratch / "data.kom", "");
    Fixture f;
    HeldRunner runner;
    const Operations operations = f.operations.Get();
    WorkQueue queue(f.status, operations, runner);
    queue.Open({scratch / "mod"});
    queue.Open({scratch / "data.kom"});
    f.status.stop = true;
    runner.Finish();
    EXPECT_FALSE(runner.Holding());
    EXPECT_FALSE(queue.Working());
    EXPECT_EQ(f.log, (Log{"busy", "repaint", "pack", "idle"}));
}

} // namespace
} // namespace kom::ui
