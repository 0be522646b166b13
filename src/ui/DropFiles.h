// The decision behind a drop on the window: one archive is unpacked, one
// folder is packed, anything else is refused with a message. Free of any
// window toolkit; each front end supplies the drop, the status display and
// the way operations are run.
#pragma once

#include "ui/Drop.h"
#include "ui/Messages.h"
#include "ui/OperationRunner.h"
#include "ui/Operations.h"
#include "ui/StatusIndicator.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace kom::ui {

// Handles one drop:
//  - two or more items: the "one item" message, nothing else;
//  - an item whose name ends in ".kom" (any case), even a folder: busy,
//    repaint, then, where Operations::differing is given, the names of
//    files the unpack would replace with other bytes, and when there are
//    any the question whether to overwrite them, naming them (cancel: idle, nothing
//    written, and kCancelledText beside the idle picture); then the unpack;
//  - an existing folder (links followed): busy, repaint, then, where
//    Operations::leftOut is given, the names of the entries of the archive it
//    replaces that have no file in the folder, and when there are any the
//    question what to do with them, naming them: keep them (the default:
//    Operations::packKeeping, the folder's changes written as `kom update`
//    writes them), drop them (the pack: the archive holds exactly the
//    folder's files), or cancel (as for an unpack);
//  - anything else, an empty drop or a root: the "unknown item" message.
// The whole dropped path is used, however long. When the operation ends,
// a failure is shown in the error box first (led by a line that says what
// failed), then the window goes back to idle; idle comes also after a
// failure. After a success, idle, then the outcome (how many files, and the name
// of the folder or archive written; for a pack, how many files the
// sub-folders held, which it left out); after the error box of an archive
// with damaged entries, the outcome too, with how many were damaged. An
// operation stopped through StopRequest shows neither: the user asked for
// it. A failure before any operation starts goes to the error box and
// leaves the status as it was. The operation commits only as
// status.CommitBarrier() lets it. status must outlive the operation, which
// may end after DropFiles returns.
void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations, OperationRunner& runner);
void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations = LibraryOperations());

// Paths the program was given (started with them, or handed them by a
// second komdrop): one is handled as a drop of it; several are worked in
// turn, each as a drop of it alone, with its questions and error boxes (an
// item that is neither an archive nor a folder without the "unknown item"
// message), and at the end one box names each item's outcome (SeriesLead,
// one line each, SeriesTotal) and the summary stays beside the idle
// picture. The window's closing stops the series: the rest is not worked.
// status and operations must outlive the series.
void OpenPaths(const Drop& paths, StatusIndicator& status, const Operations& operations, OperationRunner& runner);
void OpenPaths(const Drop& paths, StatusIndicator& status, const Operations& operations = LibraryOperations());

struct Series;

// The window's work, one job at a time: a drop on it, or paths it was
// started with or handed by a second komdrop of the same user.
//  - DropOn, when nothing runs (the window refuses drops meanwhile): as
//    DropFiles; ignored while something runs.
//  - Open, when nothing runs: as OpenPaths. While a job runs (an operation,
//    its questions and boxes, a series), the paths join it: they are worked
//    in turn after what runs, each as an item of a series, and the box at
//    the end names every item the job worked, the first one too. While that
//    box is open, they wait for it and are then worked as a job of their own.
// The window's closing stops the job; what it holds is not worked. status,
// operations and runner must outlive the queue, which must outlive its jobs.
class WorkQueue {
public:
    WorkQueue(StatusIndicator& status, const Operations& operations, OperationRunner& runner);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void DropOn(const Drop& drop);
    void Open(std::vector<std::filesystem::path> paths);
    // A job runs: an operation, a question or box of it, or a series.
    bool Working() const;

private:
    struct State;
    void Begin(const std::shared_ptr<Series>& series);
    void Ended();   // the running job has shown its last box

    StatusIndicator& status_;
    const Operations& operations_;
    OperationRunner& runner_;
    std::shared_ptr<State> state_;
};

} // namespace kom::ui
