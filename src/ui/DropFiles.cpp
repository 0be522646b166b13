#include "ui/DropFiles.h"

#include "ops/DamagedEntries.h"
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace kom::ui {

namespace fs = std::filesystem;

namespace {

// Passes an operation's progress on to the window and keeps the number of
// entries done, for the outcome.
class CountingObserver final : public ProgressObserver {
public:
    explicit CountingObserver(ProgressObserver* next) : next_(next) {}
    void Started(std::size_t totalEntries, std::uint64_t totalBytes) override
    {
        if (next_)
            next_->Started(totalEntries, totalBytes);
    }
    void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) override
    {
        done_ = entriesDone;
        if (next_)
            next_->Advanced(entriesDone, bytesDone);
    }
    void Worked(std::uint64_t bytes) override
    {
        if (next_)
            next_->Worked(bytes);
    }
    std::size_t Done() const { return done_; }

private:
    ProgressObserver* next_;
    std::atomic<std::size_t> done_{0};
};

// Busy, and painted so before any work starts.
void ShowWorking(StatusIndicator& status)
{
    status.ShowBusy();
    status.RepaintNow();
}

// What the window shows when work has ended early: a failure in the error
// box (not when the user stopped it), then idle. True when it has ended so.
bool EndedEarly(OperationKind kind, const std::exception_ptr& error, const std::atomic<bool>* stop,
                StatusIndicator& status)
{
    const bool stopped = stop != nullptr && stop->load();
    if (!error && !stopped)
        return false;
    if (error && !stopped)
        status.ShowError(FailureText(kind, error));
    status.ShowIdle();
    return true;
}

// How many entries of an archive could not be unpacked, when the error says
// so; the others were written.
std::size_t DamagedCount(OperationKind kind, const std::exception_ptr& error)
{
    if (kind != OperationKind::Unpack || !error)
        return 0;
    try {
        std::rethrow_exception(error);
    } catch (const DamagedEntriesError& damaged) {
        return damaged.damaged().size();
    } catch (...) {
        return 0;
    }
}

// Runs the operation; the window already shows busy.
void Run(OperationKind kind, const Operations::Operation& operation, const SplitName& split,
         StatusIndicator& status, OperationRunner& runner)
{
    // Shared: the work and its end may outlive this call.
    auto counter = std::make_shared<CountingObserver>(status.Progress());
    auto written = std::make_shared<Written>();
    const std::atomic<bool>* stop = status.StopRequest();
    OperationOptions options{0, counter.get(), stop};
    options.commitGate = status.CommitBarrier();
    runner.Run([operation, split, options, counter, written] { *written = operation(split.folder, split.name, options); },
               [&status, kind, split, counter, written, stop](std::exception_ptr error) {
                   if (EndedEarly(kind, error, stop, status)) {
                       // After the box of damaged entries: what the others came to,
                       // written into the folder the unpack made.
                       const std::size_t damaged = DamagedCount(kind, error);
                       if (damaged > 0 && !(stop != nullptr && stop->load())) {
                           const std::size_t files = counter->Done() - std::min(damaged, counter->Done());
                           status.ShowOutcome(
                               OutcomeLead({kind, files, damaged}),
                               ShownName(Utf8FromPath(UnpackFolderFor(split.folder, split.name).filename())));
                       }
                       return;
                   }
                   status.ShowIdle();
                   status.ShowOutcome(OutcomeLead({kind, counter->Done(), 0, written->notPacked}),
                                      ShownName(Utf8FromPath(written->path.filename())));
               });
}

// What an operation would cost the user before it writes anything, and the
// question that asks about it.
struct Question {
    Operations::Count count;
    // The question for a count above 0, from the names involved; may throw,
    // before anything is counted.
    std::function<std::function<std::string(std::size_t)>(const SplitName&)> textFor;
    const char* caption;
    const char* yes;
};

// Counts on the runner what the operation would cost; when anything, asks
// once, and cancel (the default) writes nothing and shows idle.
void AskThenRun(OperationKind kind, const Operations::Operation& operation, const Question& question,
                const SplitName& split, StatusIndicator& status, OperationRunner& runner)
{
    auto text = std::make_shared<std::string>();
    const std::atomic<bool>* stop = status.StopRequest();
    const OperationOptions options{0, nullptr, stop};
    runner.Run(
        [count = question.count, textFor = question.textFor, split, options, text] {
            const auto textOf = textFor(split);
            if (const std::size_t found = count(split.folder, split.name, options); found > 0)
                *text = textOf(found);
        },
        [&status, &runner, kind, operation, caption = question.caption, yes = question.yes, split, text,
         stop](std::exception_ptr error) {
            if (EndedEarly(kind, error, stop, status))
                return;
            if (!text->empty()) {
                const bool go = status.Confirm(*text, caption, yes, kCancelWord);
                // Closing the window meanwhile is a cancel too; the window goes.
                const bool closing = stop != nullptr && stop->load();
                if (!go || closing) {
                    status.ShowIdle();
                    if (!closing)
                        status.ShowOutcome(kCancelledText, "");
                    return;
                }
            }
            Run(kind, operation, split, status, runner);
        });
}

// Before an unpack replaces files whose bytes differ from their entries.
Question OverwriteQuestion(const Operations& operations)
{
    return {operations.differing,
            [](const SplitName& split) {
                const std::string folderName = Utf8FromPath(UnpackFolderFor(split.folder, split.name).filename());
                return [folderName](std::size_t differing) { return OverwriteText(differing, folderName); };
            },
            kOverwriteCaption, kOverwriteWord};
}

// Before a pack replaces an archive whose entries have no file in the folder.
Question LeftOutQuestion(const Operations& operations)
{
    return {operations.leftOut,
            [](const SplitName& split) {
                const std::string archiveName = Utf8FromPath(ArchivePathFor(split.folder, split.name).filename());
                const std::string folderName = Utf8FromPath(split.name);
                return [archiveName, folderName](std::size_t leftOut) {
                    return LeftOutText(leftOut, archiveName, folderName);
                };
            },
            kLeftOutCaption, kContinueWord};
}

} // namespace

void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations, OperationRunner& runner)
{
    if (drop.Count() >= 2) {
        status.Message(kOneItemText, kOneItemCaption);
        return;
    }

    SplitName split;
    bool isArchive = false;
    bool isFolder = false;
    try {
        // An empty drop (text that named nothing) is refused below.
        const fs::path path = drop.Count() == 1 ? drop.Item(0) : fs::path();
        if (!path.empty())
            split = SplitPath(path);
        // The name decides first: a folder named like an archive is unpacked.
        isArchive = IsArchiveName(split.name);
        // A root has no name to pack under.
        isFolder = !isArchive && !split.name.empty() && IsFolder(split.folder / split.name);
    } catch (...) {
        status.ShowError(ErrorText(std::current_exception()));
        return;
    }

    if (isArchive) {
        ShowWorking(status);
        if (operations.differing)
            AskThenRun(OperationKind::Unpack, operations.unpack, OverwriteQuestion(operations), split, status, runner);
        else
            Run(OperationKind::Unpack, operations.unpack, split, status, runner);
    } else if (isFolder) {
        ShowWorking(status);
        if (operations.leftOut)
            AskThenRun(OperationKind::Pack, operations.pack, LeftOutQuestion(operations), split, status, runner);
        else
            Run(OperationKind::Pack, operations.pack, split, status, runner);
    } else
        status.Message(kUnknownItemText, kUnknownItemCaption);
}

void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations)
{
    InlineRunner runner;
    DropFiles(drop, status, operations, runner);
}

} // namespace kom::ui
