#include "ui/DropFiles.h"

#include "ops/DamagedEntries.h"
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// What came of one item: the line that names it in a series' summary.
struct ItemEnd {
    bool done = false;      // ran to its end, every entry or file written
    bool stopped = false;   // stopped as the window closes: nothing further is worked
    std::string line;
};
using ItemDone = std::function<void(const ItemEnd&)>;

// The path as the window names it.
std::string Shown(const SplitName& split)
{
    return ShownName(Utf8FromPath(split.folder / split.name));
}

// Runs the operation; the window already shows busy. then hears what came
// of it, after the window has shown it.
void Run(OperationKind kind, const Operations::Operation& operation, const SplitName& split,
         StatusIndicator& status, OperationRunner& runner, const ItemDone& then)
{
    // Shared: the work and its end may outlive this call.
    auto counter = std::make_shared<CountingObserver>(status.Progress());
    auto written = std::make_shared<Written>();
    const std::atomic<bool>* stop = status.StopRequest();
    OperationOptions options{0, counter.get(), stop};
    options.commitGate = status.CommitBarrier();
    runner.Run([operation, split, options, counter, written] { *written = operation(split.folder, split.name, options); },
               [&status, kind, split, counter, written, stop, then](std::exception_ptr error) {
                   ItemEnd end;
                   if (EndedEarly(kind, error, stop, status)) {
                       end.stopped = stop != nullptr && stop->load();
                       end.line = FailedLine(kind, Shown(split));
                       // After the box of damaged entries: what the others came to,
                       // written into the folder the unpack made.
                       const std::size_t damaged = DamagedCount(kind, error);
                       if (damaged > 0 && !end.stopped) {
                           const std::size_t files = counter->Done() - std::min(damaged, counter->Done());
                           const std::string lead = OutcomeLead({kind, files, damaged});
                           const std::string name =
                               ShownName(Utf8FromPath(UnpackFolderFor(split.folder, split.name).filename()));
                           status.ShowOutcome(lead, name);
                           end.line = lead + name;
                       }
                   } else {
                       status.ShowIdle();
                       const std::string lead = OutcomeLead({kind, counter->Done(), 0, written->notPacked});
                       const std::string name = ShownName(Utf8FromPath(written->path.filename()));
                       status.ShowOutcome(lead, name);
                       end.done = true;
                       end.line = lead + name;
                   }
                   if (then)
                       then(end);
               });
}

// What an operation would cost the user before it writes anything, and the
// question that asks about it: two answers (go, cancel) or three (two ways
// to go, cancel), the first the default.
struct Question {
    Operations::Names names;
    // The question for at least one name, from the names involved; may
    // throw, before anything is counted.
    std::function<std::function<std::string(const std::vector<std::string>&)>(const SplitName&)> textFor;
    const char* caption;
    std::vector<std::string> words;               // left to right; the last cancels
    std::vector<Operations::Operation> choices;   // one for each word but the last
    Operations::Operation unasked;                // when there is nothing to ask
};

// Names on the runner what the operation would cost; when anything, asks
// once, and cancel writes nothing and shows idle.
void AskThenRun(OperationKind kind, const Question& question, const SplitName& split, StatusIndicator& status,
                OperationRunner& runner, const ItemDone& then)
{
    auto text = std::make_shared<std::string>();
    const std::atomic<bool>* stop = status.StopRequest();
    const OperationOptions options{0, nullptr, stop};
    runner.Run(
        [names = question.names, textFor = question.textFor, split, options, text] {
            const auto textOf = textFor(split);
            if (const std::vector<std::string> found = names(split.folder, split.name, options); !found.empty())
                *text = textOf(found);
        },
        [&status, &runner, kind, question, split, text, stop, then](std::exception_ptr error) {
            if (EndedEarly(kind, error, stop, status)) {
                if (then)
                    then({false, stop != nullptr && stop->load(), FailedLine(kind, Shown(split))});
                return;
            }
            if (text->empty()) {
                Run(kind, question.unasked, split, status, runner, then);
                return;
            }
            const std::vector<std::string>& words = question.words;
            const std::size_t chosen =
                words.size() == 3
                    ? static_cast<std::size_t>(status.ChooseOfThree(*text, question.caption, words[0], words[1], words[2]))
                    : (status.Confirm(*text, question.caption, words[0], words[1]) ? 0 : 1);
            // Closing the window meanwhile is a cancel too; the window goes.
            const bool closing = stop != nullptr && stop->load();
            if (chosen >= question.choices.size() || closing) {
                status.ShowIdle();
                if (!closing)
                    status.ShowOutcome(kCancelledText, "");
                if (then)
                    then({false, closing, CancelledLine(Shown(split))});
                return;
            }
            Run(kind, question.choices[chosen], split, status, runner, then);
        });
}

// Before an unpack replaces files whose bytes differ from their entries.
Question OverwriteQuestion(const Operations& operations)
{
    return {operations.differing,
            [](const SplitName& split) {
                const std::string folderName = Utf8FromPath(UnpackFolderFor(split.folder, split.name).filename());
                return [folderName](const std::vector<std::string>& differing) {
                    return OverwriteText(differing, folderName);
                };
            },
            kOverwriteCaption,
            {kOverwriteWord, kCancelWord},
            {operations.unpack},
            operations.unpack};
}

// Before a pack replaces an archive whose entries have no file in the
// folder: keep them (the default), drop them, or cancel.
Question LeftOutQuestion(const Operations& operations)
{
    Question question{operations.leftOut,
                      [](const SplitName& split) {
                          const std::string archiveName =
                              Utf8FromPath(ArchivePathFor(split.folder, split.name).filename());
                          const std::string folderName = Utf8FromPath(split.name);
                          return [archiveName, folderName](const std::vector<std::string>& leftOut) {
                              return LeftOutText(leftOut, archiveName, folderName);
                          };
                      },
                      kLeftOutCaption,
                      {KeepWord(), DropWord(), kCancelWord},
                      {operations.packKeeping, operations.pack},
                      operations.pack};
    if (!operations.packKeeping) {
        question.words.erase(question.words.begin());
        question.choices.erase(question.choices.begin());
    }
    return question;
}

// One item, as a drop of it alone. In a series (inSeries) an item that is
// neither an archive nor a folder is named in the summary only.
void HandleItem(const fs::path& path, StatusIndicator& status, const Operations& operations, OperationRunner& runner,
                bool inSeries, const ItemDone& then)
{
    SplitName split;
    bool isArchive = false;
    bool isFolder = false;
    try {
        // An empty drop (text that named nothing) is refused below.
        if (!path.empty())
            split = SplitPath(path);
        // The name decides first: a folder named like an archive is unpacked.
        isArchive = IsArchiveName(split.name);
        // A root has no name to pack under.
        isFolder = !isArchive && !split.name.empty() && IsFolder(split.folder / split.name);
    } catch (...) {
        const std::string reason = ErrorText(std::current_exception());
        status.ShowError(reason);
        if (then)
            then({false, false, reason});
        return;
    }

    if (isArchive) {
        ShowWorking(status);
        if (operations.differing)
            AskThenRun(OperationKind::Unpack, OverwriteQuestion(operations), split, status, runner, then);
        else
            Run(OperationKind::Unpack, operations.unpack, split, status, runner, then);
    } else if (isFolder) {
        ShowWorking(status);
        if (operations.leftOut)
            AskThenRun(OperationKind::Pack, LeftOutQuestion(operations), split, status, runner, then);
        else
            Run(OperationKind::Pack, operations.pack, split, status, runner, then);
    } else {
        if (!inSeries)
            status.Message(kUnknownItemText, kUnknownItemCaption);
        if (then)
            then({false, false, RefusedLine(ShownName(Utf8FromPath(path)))});
    }
}

} // namespace

// Several paths, worked in turn from the first; more may be added until
// the last has been worked.
struct Series {
    std::vector<fs::path> paths;
    std::size_t next = 0;
    std::size_t done = 0;
    std::vector<std::string> lines;
    bool alone = false;    // began as one item, handled as a drop of it alone
    bool closed = false;   // the last is worked: nothing more is added
    std::function<void()> ended;   // after the summary, or as the window closes
};

namespace {

void WorkNext(const std::shared_ptr<Series>& series, StatusIndicator& status, const Operations& operations,
              OperationRunner& runner)
{
    if (series->next == series->paths.size()) {
        series->closed = true;
        if (series->paths.size() >= 2) {
            const std::string total = SeriesTotal(series->done, series->paths.size() - series->done);
            std::string text = SeriesLead(series->paths.size());
            for (const std::string& line : series->lines)
                text += "\n" + line;
            status.ShowOutcome(total, "");
            status.Message(text + "\n" + total, kSeriesCaption);
        }
        if (series->ended)
            series->ended();
        return;
    }
    const bool inSeries = !(series->alone && series->next == 0);
    const fs::path path = series->paths[series->next++];
    HandleItem(path, status, operations, runner, inSeries,
               [series, &status, &operations, &runner](const ItemEnd& end) {
                   // The window is closing: the rest is left undone.
                   if (end.stopped) {
                       series->closed = true;
                       if (series->ended)
                           series->ended();
                       return;
                   }
                   series->done += end.done ? 1 : 0;
                   series->lines.push_back(end.line);
                   WorkNext(series, status, operations, runner);
               });
}

std::shared_ptr<Series> SeriesOf(const Drop& paths)
{
    auto series = std::make_shared<Series>();
    for (std::size_t i = 0; i < paths.Count(); ++i)
        series->paths.push_back(paths.Item(i));
    series->alone = series->paths.size() == 1;
    return series;
}

} // namespace

void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations, OperationRunner& runner)
{
    if (drop.Count() >= 2) {
        status.Message(kOneItemText, kOneItemCaption);
        return;
    }
    HandleItem(drop.Count() == 1 ? drop.Item(0) : fs::path(), status, operations, runner, false, nullptr);
}

void OpenPaths(const Drop& paths, StatusIndicator& status, const Operations& operations, OperationRunner& runner)
{
    if (paths.Count() == 0) {
        DropFiles(paths, status, operations, runner);
        return;
    }
    WorkNext(SeriesOf(paths), status, operations, runner);
}

struct WorkQueue::State {
    std::shared_ptr<Series> running;   // null when nothing runs
    std::vector<fs::path> waiting;     // handed while a summary box is open
};

WorkQueue::WorkQueue(StatusIndicator& status, const Operations& operations, OperationRunner& runner)
    : status_(status), operations_(operations), runner_(runner), state_(std::make_shared<State>())
{
}

WorkQueue::~WorkQueue() = default;

bool WorkQueue::Working() const
{
    return state_->running != nullptr;
}

void WorkQueue::Begin(const std::shared_ptr<Series>& series)
{
    std::weak_ptr<State> state = state_;
    series->ended = [this, state] {
        // The queue may be gone with its window while the last box was open.
        if (state.lock())
            Ended();
    };
    state_->running = series;
    WorkNext(series, status_, operations_, runner_);
}

void WorkQueue::Ended()
{
    state_->running = nullptr;
    if (!state_->waiting.empty())
        Open(std::exchange(state_->waiting, {}));
}

void WorkQueue::DropOn(const Drop& drop)
{
    if (Working())
        return;
    if (drop.Count() == 1) {
        Begin(SeriesOf(drop));
        return;
    }
    // A job whose one box is the refusal: what is handed meanwhile follows it.
    auto refusal = std::make_shared<Series>();
    refusal->closed = true;
    state_->running = refusal;
    DropFiles(drop, status_, operations_, runner_);
    Ended();
}

void WorkQueue::Open(std::vector<fs::path> paths)
{
    if (paths.empty())
        return;
    const std::shared_ptr<Series>& running = state_->running;
    if (running && running->closed) {
        state_->waiting.insert(state_->waiting.end(), paths.begin(), paths.end());
        return;
    }
    if (running) {
        running->paths.insert(running->paths.end(), paths.begin(), paths.end());
        return;
    }
    Begin(SeriesOf(PathListDrop(std::move(paths))));
}

void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations)
{
    InlineRunner runner;
    DropFiles(drop, status, operations, runner);
}

void OpenPaths(const Drop& paths, StatusIndicator& status, const Operations& operations)
{
    InlineRunner runner;
    OpenPaths(paths, status, operations, runner);
}

} // namespace kom::ui
