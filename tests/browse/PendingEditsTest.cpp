#include "browse/ArchiveWatch.h"
#include "browse/BrowseTestSupport.h"
#include "browse/Debounce.h"
#include "browse/PendingEdits.h"
#include "ops/AddKom.h"
#include "ops/CatKom.h"
#include "ops/OpenArchive.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FolderWatch.h"
#include "platform/MemoryStream.h"
#include "platform/WindowFolder.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kom::browse {
namespace {

namespace fs = std::filesystem;
using test::Entry;
using test::EntryBytes;
using namespace std::chrono_literals;
using test::ArchiveEntry;
using test::ReadFile;
using test::WriteFile;

// A debounced key falls due once, the quiet time after its last event.
TEST(DebounceTest, EachKeyFallsDueOnceAfterItsLastEvent)
{
    using T = Debounce<std::string>::TimePoint;
    const T t0{};
    const struct {
        std::vector<std::pair<std::string, std::chrono::milliseconds>> events;
        std::chrono::milliseconds asked;
        std::vector<std::string> due;
    } cases[] = {
        {{{"a", 0ms}}, 499ms, {}},
        {{{"a", 0ms}}, 500ms, {"a"}},
        {{{"a", 0ms}, {"a", 50ms}}, 500ms, {}},       // two saves within 100 ms: the quiet time starts again
        {{{"a", 0ms}, {"a", 50ms}}, 550ms, {"a"}},    // ... and the key is due once
        {{{"a", 0ms}, {"b", 300ms}}, 600ms, {"a"}},
        {{{"b", 0ms}, {"a", 10ms}}, 900ms, {"a", "b"}},
    };
    for (const auto& c : cases) {
        Debounce<std::string> debounce;
        for (const auto& [key, at] : c.events)
            debounce.Note(key, t0 + at);
        EXPECT_EQ(debounce.TakeDue(t0 + c.asked), c.due) << c.asked.count();
        EXPECT_TRUE(debounce.TakeDue(t0 + c.asked).empty());   // never twice
        if (c.due.empty())
            EXPECT_EQ(debounce.NextDue(), t0 + c.events.back().second + kSaveQuiet);
    }
    Debounce<std::string> none;
    EXPECT_FALSE(none.NextDue());
}

class PendingEditsTest : public ::testing::Test {
protected:
    static fs::path Written(const fs::path& archive)
    {
        WriteFile(archive, test::HandMadeArchive({Entry("a.txt", "aaa"), Entry("b.lua", "bbb"), Entry("c.txt", "ccc")}));
        return archive;
    }
    void SetUp() override
    {
        fs::create_directories(folder);
        for (const char* name : {"a.txt", "b.lua"}) {
            WriteFile(folder / name, EntryBytes(archive, name));
            edits.Opened(name, folder / name);
        }
    }
    void Save(const std::string& name, const std::string& bytes)
    {
        WriteFile(folder / name, bytes);
        edits.Judge(folder / name, OpenArchive(archive));
    }

    test::ScratchFolder scratch;
    fs::path archive = Written(scratch / "a.kom");   // before the window reads it
    fs::path folder = scratch / "komview-x";
    PendingEdits edits{archive, *StampOf(archive)};
};

// A save is judged by its bytes: one that changed nothing is no change,
// one put back as it was is none any more; the bar counts the changed.
TEST_F(PendingEditsTest, ASaveCountsByItsBytes)
{
    EXPECT_EQ(edits.BarText(), "");
    Save("a.txt", "aaa");
    EXPECT_FALSE(edits.IsChanged("a.txt"));
    Save("a.txt", "aab");
    EXPECT_TRUE(edits.IsChanged("a.txt"));
    EXPECT_EQ(edits.BarText(), "1 file modified");
    Save("b.lua", "bbbb");
    EXPECT_EQ(edits.BarText(), "2 files modified");
    EXPECT_EQ(edits.ChangedNames(), (std::vector<std::string>{"a.txt", "b.lua"}));
    Save("b.lua", "bbb");
    EXPECT_EQ(edits.ChangedNames(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ModifiedText(), "Modified, not written back");
    // A file the window did not open, or one gone, changes nothing.
    WriteFile(folder / "other", "x");
    EXPECT_FALSE(edits.Judge(folder / "other", OpenArchive(archive)));
    fs::remove(folder / "a.txt");
    EXPECT_FALSE(edits.Judge(folder / "a.txt", OpenArchive(archive)));
    EXPECT_TRUE(edits.IsChanged("a.txt"));
}

// Write back: one edit of the changed entries under their own names; every
// other entry byte for byte; the archive verifies clean; nothing pending after.
TEST_F(PendingEditsTest, WriteBackTakesEveryChangedEntryInOneEdit)
{
    const std::string cBefore = EntryBytes(archive, "c.txt");
    Save("a.txt", "new a");
    ASSERT_TRUE(edits.WriteBack());
    EXPECT_EQ(edits.ChangedCount(), 0u);
    EXPECT_EQ(edits.BarText(), "");
    EXPECT_EQ(EntryBytes(archive, "a.txt"), "new a");
    EXPECT_EQ(EntryBytes(archive, "b.lua"), "bbb");
    EXPECT_EQ(EntryBytes(archive, "c.txt"), cBefore);
    const OpenedArchive opened = OpenArchive(archive);
    ASSERT_EQ(opened.index.entries.size(), 3u);
    const VerifyReport verified = VerifyKom(archive);
    EXPECT_TRUE(verified.problems.empty());
    EXPECT_TRUE(verified.warnings.empty());
    // The window's stamp is the written archive's: the next save writes back too.
    Save("b.lua", "new b");
    ASSERT_TRUE(edits.WriteBack());
    EXPECT_EQ(EntryBytes(archive, "b.lua"), "new b");
    EXPECT_EQ(EntryBytes(archive, "a.txt"), "new a");
}

// Another program's change between the save and the write back is never
// written over: the bar says so; after opening again the edit is judged
// against the new archive and written onto it, keeping the outside change.
TEST_F(PendingEditsTest, AnOutsideChangeIsNeverWrittenOver)
{
    Save("a.txt", "mine");
    WriteFile(scratch / "theirs.txt", "theirs");
    AddKom(archive, {{scratch / "theirs.txt", "theirs.txt"}, {scratch / "theirs.txt", "b.lua"}});
    const std::string changed = ReadFile(archive);
    EXPECT_FALSE(edits.WriteBack());
    EXPECT_TRUE(edits.ArchiveChangedOutside());
    EXPECT_NE(edits.BarText().find("changed by another program"), std::string::npos);
    EXPECT_EQ(ReadFile(archive), changed);
    EXPECT_TRUE(edits.IsChanged("a.txt"));

    // The bar's offer meanwhile: the edited files saved elsewhere, never over a file there.
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(elsewhere);
    EXPECT_EQ(edits.SaveChangedTo(elsewhere), std::vector<fs::path>{elsewhere / "a.txt"});
    EXPECT_EQ(ReadFile(elsewhere / "a.txt"), "mine");
    WriteFile(elsewhere / "a.txt", "someone's");
    EXPECT_THROW(edits.SaveChangedTo(elsewhere), Error);
    EXPECT_EQ(ReadFile(elsewhere / "a.txt"), "someone's");
    EXPECT_EQ(test::FolderNames(elsewhere), std::vector<std::string>{"a.txt"});

    edits.Reopened(OpenArchive(archive));
    EXPECT_FALSE(edits.ArchiveChangedOutside());
    // b.lua's file was never saved: it still holds "bbb", and writing it
    // back would undo the other program's b.lua.
    EXPECT_EQ(edits.ChangedNames(), std::vector<std::string>{"a.txt"});
    ASSERT_TRUE(edits.WriteBack());
    EXPECT_EQ(EntryBytes(archive, "a.txt"), "mine");
    EXPECT_EQ(EntryBytes(archive, "b.lua"), "theirs");
    EXPECT_EQ(EntryBytes(archive, "theirs.txt"), "theirs");
    EXPECT_TRUE(VerifyKom(archive).problems.empty());
}

// Linux queues a folder's events within the call that made them; Windows
// tells of them after it, and the test waits for them (a change not
// heard then hangs the test rather than passing it).
#ifdef _WIN32
constexpr std::chrono::milliseconds kHeard{-1};
#else
constexpr std::chrono::milliseconds kHeard{0};
#endif

// Write back as a job: planned on the window's thread, written on a
// worker, finished on the window's thread; an outside change between the
// plan and the writing is not written over either.
TEST_F(PendingEditsTest, WriteBackRunsAsAJobOffTheWindowsThread)
{
    Save("a.txt", "from the job");
    std::optional<WriteBackJob> job = edits.PlanWriteBack();
    ASSERT_TRUE(job);
    ASSERT_EQ(job->files.size(), 1u);
    std::optional<FileStamp> written;
    std::thread([&] { written = RunWriteBack(*job); }).join();
    edits.WroteBack(*job, written);
    EXPECT_EQ(written, StampOf(archive));
    EXPECT_EQ(edits.ChangedCount(), 0u);
    EXPECT_EQ(EntryBytes(archive, "a.txt"), "from the job");

    Save("b.lua", "mine");
    job = edits.PlanWriteBack();
    ASSERT_TRUE(job);
    WriteFile(scratch / "t", "t");
    AddKom(archive, {{scratch / "t", "t"}});
    const std::string changed = ReadFile(archive);
    std::thread([&] { written = RunWriteBack(*job); }).join();
    edits.WroteBack(*job, written);
    EXPECT_FALSE(written);
    EXPECT_TRUE(edits.ArchiveChangedOutside());
    EXPECT_TRUE(edits.IsChanged("b.lua"));
    EXPECT_EQ(ReadFile(archive), changed);
    EXPECT_FALSE(edits.PlanWriteBack());
}

// The stamp the window keeps after its write back is the one the editor
// gave the file it wrote: another program's write in the instant between
// the rename and the window's next look is noticed as another's, and
// nothing planned on the window's stamp is written over it.
TEST_F(PendingEditsTest, AWriteRightAfterTheWriteBackIsNoticedAsAnothers)
{
    const struct {
        const char* label;
        std::function<void()> outside;
    } cases[] = {
        {"in place", [&] { std::ofstream(archive, std::ios::binary | std::ios::app) << "tail"; }},
        {"replaced", [&] {
             WriteFile(scratch / "t", "t");
             AddKom(archive, {{scratch / "t", "t"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Written(archive);
        PendingEdits shown(archive, *StampOf(archive));
        shown.Opened("a.txt", folder / "a.txt");
        WriteFile(folder / "a.txt", std::string("saved ") + c.label);
        ASSERT_TRUE(shown.Judge(folder / "a.txt", OpenArchive(archive)));
        const std::optional<WriteBackJob> job = shown.PlanWriteBack();
        ASSERT_TRUE(job);
        const std::optional<FileStamp> written = RunWriteBack(*job);
        ASSERT_TRUE(written);
        c.outside();   // before the window takes the result
        shown.WroteBack(*job, written);
        EXPECT_EQ(shown.ReadAs(), *written);
        EXPECT_TRUE(shown.ArchiveChangedOutside());
        EXPECT_TRUE(shown.IsChanged("a.txt"));   // nothing lost: still to be written onto the new archive

        test::TestWindow window;
        ASSERT_TRUE(window.model.Open(archive));
        window.WaitForCheck();
        ASSERT_TRUE(window.model.ReadAgain({"a.txt"}, shown.ReadAs()));
        EXPECT_EQ(window.model.ReadAs(), *written);
        window.WaitForCheck();
        const std::string now = ReadFile(archive);
        EXPECT_THROW(WriteDelete(archive, {2}, window.model.ReadAs()), Error);
        EXPECT_EQ(ReadFile(archive), now);
    }
    // With no write in between, the stamp is the file's as it lies.
    Written(archive);
    PendingEdits shown(archive, *StampOf(archive));
    shown.Opened("a.txt", folder / "a.txt");
    WriteFile(folder / "a.txt", "saved alone");
    ASSERT_TRUE(shown.Judge(folder / "a.txt", OpenArchive(archive)));
    ASSERT_TRUE(shown.WriteBack());
    EXPECT_EQ(shown.ReadAs(), StampOf(archive));
    EXPECT_FALSE(shown.CheckArchive());
    EXPECT_FALSE(shown.IsChanged("a.txt"));
}

// The archive written while shown is noticed through the watch on its
// folder, and judged by its stamp; other files of the folder are not it.
TEST_F(PendingEditsTest, NoticesTheArchiveChangedWhileShown)
{
    ArchiveWatch watch(archive);
    EXPECT_FALSE(watch.Touched());
    EXPECT_FALSE(edits.CheckArchive());
    WriteFile(scratch / "t", "t");
    EXPECT_FALSE(watch.Touched());
    AddKom(archive, {{scratch / "t", "t"}});   // a temporary file renamed over the archive
    EXPECT_TRUE(watch.Touched(kHeard));
    EXPECT_TRUE(edits.CheckArchive());
    EXPECT_TRUE(edits.ArchiveChangedOutside());
    EXPECT_FALSE(edits.WriteBack());

    // Written in place, and removed: each is heard.
    std::string bytes = ReadFile(archive);
    WriteFile(archive, bytes);
    EXPECT_TRUE(watch.Touched(kHeard));
    fs::remove(archive);
    EXPECT_TRUE(watch.Touched(kHeard));
}

#ifndef _WIN32
// When the kernel's queue of the folder's events overflows, the archive
// removed among the lost events is noticed all the same.
TEST_F(PendingEditsTest, TheArchiveRemovedAmongLostEventsIsNoticed)
{
    std::size_t queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued == 0 || queued > 100000)
        GTEST_SKIP() << "the queue's length is not known or too long to fill: " << queued;
    ArchiveWatch watch(archive);
    // Two events a file (made, closed after writing): more than the queue holds.
    for (std::size_t i = 0; i < queued / 2 + 16; ++i)
        WriteFile(scratch / ("f" + std::to_string(i)), "");
    fs::remove(archive);
    EXPECT_TRUE(watch.Touched());
}
#else
// Windows: the archive's events in whatever letter case it was named,
// and no other file of its folder held or waited for, even one that its
// writer keeps open (a game's log).
TEST_F(PendingEditsTest, TheArchivesWatchHearsTheArchiveAlone)
{
    fs::path typed = archive;
    typed.replace_filename("A.KOM");
    ArchiveWatch watch(typed);
    std::ofstream log(scratch / "game.log");
    log << "written while the window watches" << std::flush;
    WriteFile(archive, ReadFile(archive));
    EXPECT_TRUE(watch.Touched(kHeard));

    FolderWatch only(scratch.path(), FolderWatch::Heard::Written,
                     [](const fs::path& name) { return name == "a.kom"; });
    log << "more" << std::flush;
    WriteFile(archive, ReadFile(archive));
    std::vector<fs::path> heard;
    while (heard.empty())
        heard = only.Wait(-1ms);
    EXPECT_EQ(heard.front(), scratch / "a.kom");
    EXPECT_FALSE(only.Holding());
}

// Windows: many files written at once before the watch reads overflow
// the system's buffer of the folder's changes; the folder is then read
// again whole, and every file written is given all the same.
TEST_F(PendingEditsTest, EachFileWrittenIsGivenWhenTheChangesOverflowed)
{
    FolderWatch watch(folder);
    // Long names: a few hundred files' changes pass the 64 KiB the watch reads at a time.
    std::set<fs::path> written;
    for (int i = 0; i < 600; ++i) {
        const fs::path file = folder / (std::string(120, 'n') + std::to_string(i) + ".txt");
        WriteFile(file, "written at once");
        written.insert(file);
    }
    std::set<fs::path> heard;
    bool lost = false;
    while (!lost && heard.size() < written.size()) {
        for (const fs::path& file : watch.Wait(-1ms))
            heard.insert(file);
        lost = watch.LostEvents();
    }
    for (std::vector<fs::path> got; !(got = watch.Wait(0ms)).empty();)
        heard.insert(got.begin(), got.end());
    EXPECT_TRUE(lost);
    for (const fs::path& file : written)
        EXPECT_TRUE(heard.contains(file)) << file;
    EXPECT_FALSE(watch.Holding());
}
#endif

// Discard forgets the saves; closing with changes asks once, default Cancel.
TEST_F(PendingEditsTest, CloseAsksOnlyWithChangesAndDefaultsToCancel)
{
    EXPECT_FALSE(QuestionOnClose(edits));
    Save("a.txt", "x");
    Save("b.lua", "y");
    const std::optional<CloseQuestion> question = QuestionOnClose(edits);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text, "2 modified files are not written back into the archive. Write them back?");
    ASSERT_EQ(question->buttons.size(), 3u);
    EXPECT_EQ(question->buttons[0].second, "Write back");
    EXPECT_EQ(question->buttons[1].second, "Discard");
    EXPECT_EQ(question->buttons[2].second, "Cancel");
    EXPECT_EQ(question->defaultAnswer, CloseAnswer::Cancel);
    const std::string bytes = ReadFile(archive);
    edits.Discard();
    EXPECT_FALSE(QuestionOnClose(edits));
    EXPECT_EQ(ReadFile(archive), bytes);
    Save("a.txt", "z");   // a later save counts again
    EXPECT_TRUE(edits.IsChanged("a.txt"));
}

// A file made and still being written is not given until its writer
// closes it, though its making is heard at once: judged before, its
// bytes would be half of a save.
TEST_F(PendingEditsTest, AFileMadeAndStillBeingWrittenWaitsForItsClose)
{
    FolderWatch watch(folder);
    const fs::path made = folder / "made.txt";
    {
        std::ofstream writing(made, std::ios::binary);
        writing << "half of a" << std::flush;
#ifdef _WIN32
        // Windows tells of it after the write: wait until it is heard, and held.
        while (!watch.Holding())
            EXPECT_TRUE(watch.Wait(-1ms).empty());
#endif
        EXPECT_TRUE(watch.Wait(0ms).empty());
        EXPECT_TRUE(watch.Holding());
        writing << " save";
    }
    std::vector<fs::path> heard;
    while (heard.empty())
        heard = watch.Wait(-1ms);
    EXPECT_EQ(heard, std::vector<fs::path>{made});
    EXPECT_FALSE(watch.Holding());
}

// Real files in a watched folder: a write in place, a save by rename-over,
// and two saves in a row each give one change, once debounced. Nothing
// waits on a time.
TEST_F(PendingEditsTest, TheFolderWatchSeesEachWayOfSaving)
{
    FolderWatch watch(folder);
    Debounce<fs::path> debounce;
    const Debounce<fs::path>::TimePoint t0{};
    auto clock = t0;
    // The kernel queues a folder's events within the call that writes or
    // renames: once that returns, they are all there to be taken without
    // waiting. Each is noted at the fake clock; want is what must be among them.
    const auto hear = [&](const fs::path& want) {
        std::vector<fs::path> heard;
#ifdef _WIN32
        // Windows tells of changes after the call that made them: wait until want is heard.
        while (std::find(heard.begin(), heard.end(), want) == heard.end()) {
            const std::vector<fs::path> got = watch.Wait(-1ms);
            heard.insert(heard.end(), got.begin(), got.end());
        }
#endif
        for (std::vector<fs::path> got; !(got = watch.Wait(0ms)).empty();)
            heard.insert(heard.end(), got.begin(), got.end());
        for (const fs::path& file : heard)
            debounce.Note(file, clock);
        EXPECT_NE(std::find(heard.begin(), heard.end(), want), heard.end()) << want;
    };
    const auto judgeDue = [&] {
        std::size_t due = 0;
        for (const fs::path& file : debounce.TakeDue(clock + kSaveQuiet)) {
            edits.Judge(file, OpenArchive(archive));
            ++due;
        }
        return due;
    };

    // Written in place (open, write, close).
    WriteFile(folder / "a.txt", "in place");
    hear(folder / "a.txt");
    EXPECT_EQ(judgeDue(), 1u);
    EXPECT_TRUE(edits.IsChanged("a.txt"));

    // A new file renamed over the old one, as many editors save.
    WriteFile(folder / ".b.lua.swp", "renamed over");
    fs::rename(folder / ".b.lua.swp", folder / "b.lua");
    hear(folder / "b.lua");
    EXPECT_EQ(judgeDue(), 2u);   // b.lua, and the editor's own file, which is none of the opened
    EXPECT_TRUE(edits.IsChanged("b.lua"));

    // Two saves 50 ms apart on the fake clock: one change, judged once.
    edits.Discard();
    WriteFile(folder / "a.txt", "first");
    hear(folder / "a.txt");
    clock += 50ms;
    WriteFile(folder / "a.txt", "second");
    hear(folder / "a.txt");
    EXPECT_TRUE(debounce.TakeDue(t0 + kSaveQuiet + 10ms).empty());
    EXPECT_EQ(judgeDue(), 1u);
    EXPECT_EQ(edits.ChangedNames(), std::vector<std::string>{"a.txt"});
    ASSERT_TRUE(edits.WriteBack());
    EXPECT_EQ(EntryBytes(archive, "a.txt"), "second");
}

// A file its writer still holds open is not given: its save is not over
// (Linux tells of the close; Windows is asked with an open without sharing).
TEST_F(PendingEditsTest, AFileStillBeingWrittenIsGivenOnceClosed)
{
    FolderWatch watch(folder);
    std::vector<fs::path> heard;
    {
        std::ofstream writing(folder / "a.txt", std::ios::binary | std::ios::trunc);
        writing << "half a save";
        writing.flush();
#ifdef _WIN32
        while (!watch.Holding())
            EXPECT_TRUE(watch.Wait(-1ms).empty());
#endif
        for (std::vector<fs::path> got; !(got = watch.Wait(0ms)).empty();)
            heard.insert(heard.end(), got.begin(), got.end());
        EXPECT_TRUE(heard.empty());
    }
    while (std::find(heard.begin(), heard.end(), folder / "a.txt") == heard.end()) {
        const std::vector<fs::path> got = watch.Wait(-1ms);
        heard.insert(heard.end(), got.begin(), got.end());
    }
    EXPECT_FALSE(watch.Holding());
}

#ifndef _WIN32
// A window killed with a saved edit not written back keeps its folder;
// the next window of that archive (and only of that one) offers the edit,
// takes it over and can write it back; the old folder is then gone.
TEST_F(PendingEditsTest, AKilledWindowsEditIsOfferedByTheNext)
{
    const fs::path temp = scratch / "temp";
    fs::create_directories(temp);
    WriteFile(scratch / "other.kom", test::HandMadeArchive({Entry("a.txt", "aaa")}));
    const auto killedWindow = [&](const fs::path& shown, const std::string& saved) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        if (child == 0) {
            WindowFolder folder(temp);
            PendingEdits window(shown, *StampOf(shown));
            window.KeepIn(folder.Path());
            WriteFile(folder.Path() / "a.txt", "aaa");
            WriteFile(folder.Path() / "b.lua", "bbb");
            window.Opened("a.txt", folder.Path() / "a.txt");
            window.Opened("b.lua", folder.Path() / "b.lua");
            WriteFile(folder.Path() / "a.txt", saved);
            window.Judge(folder.Path() / "a.txt", OpenArchive(shown));
            (void)!write(pipeFds[1], "x", 1);
            pause();
            _exit(0);
        }
        close(pipeFds[1]);
        char c;
        EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
        close(pipeFds[0]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    };
    killedWindow(archive, "saved before the kill");
    killedWindow(scratch / "other.kom", "of another archive");
    EXPECT_EQ(RemoveDeadWindowFolders(temp), 0u);

    const std::vector<LeftEdits> left = FindLeftEdits(archive, temp);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(left[0].files.size(), 1u);
    EXPECT_EQ(left[0].files[0].first, "a.txt");
    const Question question = LeftEditsQuestion(left);
    EXPECT_EQ(question.text, "A window of this archive ended with 1 modified file not written back. Take it back?");
    EXPECT_EQ(question.lines, std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(question.defaultYes);

    WindowFolder next(temp);
    PendingEdits taken(archive, *StampOf(archive));
    // Kept before the old folder goes, though the window has not asked yet.
    TakeOver(left, next.Path(), OpenArchive(archive), taken);
    EXPECT_EQ(taken.ChangedNames(), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(fs::exists(left[0].folder));
    EXPECT_TRUE(fs::exists(next.Path().string() + std::string(kWindowFolderKeep)));
    ASSERT_TRUE(taken.WriteBack());
    EXPECT_EQ(EntryBytes(archive, "a.txt"), "saved before the kill");
    EXPECT_EQ(EntryBytes(archive, "b.lua"), "bbb");
    // Written back: nothing of this archive is left to offer; the other's still is.
    EXPECT_TRUE(FindLeftEdits(archive, temp).empty());
    EXPECT_EQ(FindLeftEdits(scratch / "other.kom", temp).size(), 1u);
}
#endif

} // namespace
} // namespace kom::browse
