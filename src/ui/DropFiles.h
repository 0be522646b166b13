// The decision behind a drop on the window: one archive is unpacked, one
// folder is packed, anything else is refused with a message. Free of any
// window toolkit; each front end supplies the drop, the status display and
// the way operations are run.
#pragma once

#include "ops/OperationOptions.h"
#include "ui/Messages.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kom::ui {

// The items of one drop, each with its full path.
class Drop {
public:
    virtual ~Drop() = default;
    virtual std::size_t Count() const = 0;
    virtual std::filesystem::path Item(std::size_t i) const = 0;
};

// A drop whose paths are already known.
class PathListDrop final : public Drop {
public:
    explicit PathListDrop(std::vector<std::filesystem::path> paths) : paths_(std::move(paths)) {}
    std::size_t Count() const override { return paths_.size(); }
    std::filesystem::path Item(std::size_t i) const override { return paths_.at(i); }

private:
    std::vector<std::filesystem::path> paths_;
};

// What the window shows. Every call comes from the window's thread.
class StatusIndicator {
public:
    virtual ~StatusIndicator() = default;
    // Hide the idle picture, then show the busy picture.
    virtual void ShowBusy() = 0;
    // Hide the busy picture, then show the idle picture.
    virtual void ShowIdle() = 0;
    // Paint what is pending now, so busy shows before the work starts.
    virtual void RepaintNow() = 0;
    // A modal message box with one OK button.
    virtual void Message(const std::string& text, const std::string& caption) = 0;
    // A modal error box with one OK button, for a failed operation.
    virtual void ShowError(const std::string& text) = 0;
    // After a successful operation, beside the idle picture, until the next
    // ShowBusy: what was done.
    virtual void ShowOutcome(const std::string& text) = 0;
    // Where a running operation reports its progress; may be null. The
    // observer is called from the thread that runs the operation.
    virtual ProgressObserver* Progress() { return nullptr; }
    // Set by the window to stop the running operation, which then ends as
    // after any failure (nothing half-written stays); may be null. Cleared
    // by the window when it shows busy.
    virtual const std::atomic<bool>* StopRequest() { return nullptr; }
};

// The two operations a drop can start, given the folder that holds the
// dropped item and the item's name. Tests put fakes here.
struct Operations {
    using Operation = std::function<void(const std::filesystem::path& folder, const std::filesystem::path& name,
                                         const OperationOptions& options)>;
    Operation unpack;
    Operation pack;
};

// kom::UnpackKom and kom::PackKom.
Operations LibraryOperations();

// Runs one operation and reports its end. Run never throws: it calls
// finished exactly once, on the thread that called Run, with what work threw
// (null when work returned normally). finished may come before Run returns.
class OperationRunner {
public:
    virtual ~OperationRunner() = default;
    virtual void Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished) = 0;
};

// Runs the work at once on the calling thread.
class InlineRunner final : public OperationRunner {
public:
    void Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished) override;
};

// Handles one drop:
//  - two or more items: the "one item" message, nothing else;
//  - an item whose name ends in ".kom" (any case), even a folder: busy,
//    repaint, unpack;
//  - an existing folder (links followed): busy, repaint, pack;
//  - anything else, an empty drop or a root: the "unknown item" message.
// The whole dropped path is used, however long. When the operation ends,
// a failure is shown in the error box first (led by a line that says what
// failed), then the window goes back to idle; idle comes also after a
// failure. After a success, idle, then the outcome (how many files). An
// operation stopped through StopRequest shows neither: the user asked for
// it. A failure before any operation starts goes to the error box and
// leaves the status as it was. status must outlive the operation, which
// may end after DropFiles returns.
void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations, OperationRunner& runner);
void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations = LibraryOperations());

// The paths a program was started with, as a drop of them: each made
// absolute against the current folder, as a desktop drop gives them.
PathListDrop DropOfArguments(const std::vector<std::filesystem::path>& arguments);

} // namespace kom::ui
