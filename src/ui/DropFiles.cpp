#include "ui/DropFiles.h"

#include "ops/UnpackKom.h"
#include "platform/FileSystem.h"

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

void Start(OperationKind kind, const Operations::Operation& operation, const SplitName& split,
           StatusIndicator& status, OperationRunner& runner)
{
    status.ShowBusy();
    status.RepaintNow();
    // Shared: the work and its end may outlive this call.
    auto counter = std::make_shared<CountingObserver>(status.Progress());
    const std::atomic<bool>* stop = status.StopRequest();
    const OperationOptions options{0, counter.get(), stop};
    runner.Run([operation, split, options, counter] { operation(split.folder, split.name, options); },
               [&status, kind, counter, stop](std::exception_ptr error) {
                   const bool stopped = stop != nullptr && stop->load();
                   if (error && !stopped)
                       status.ShowError(FailureText(kind, error));
                   status.ShowIdle();
                   if (!error && !stopped)
                       status.ShowOutcome(OutcomeText(counter->Done()));
               });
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

    if (isArchive)
        Start(OperationKind::Unpack, operations.unpack, split, status, runner);
    else if (isFolder)
        Start(OperationKind::Pack, operations.pack, split, status, runner);
    else
        status.Message(kUnknownItemText, kUnknownItemCaption);
}

void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations)
{
    InlineRunner runner;
    DropFiles(drop, status, operations, runner);
}

} // namespace kom::ui
