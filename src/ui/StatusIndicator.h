// What the window offers the dispatcher: its pictures, its boxes, and
// where a running operation reports and is stopped.
#pragma once

#include "ops/OperationOptions.h"

#include <atomic>
#include <string>

namespace kom::ui {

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
    // A modal question with two buttons, `yes` and `no`; true only for yes.
    // No is the default button (Return), and Escape or closing the box
    // answers no.
    virtual bool Confirm(const std::string& text, const std::string& caption, const std::string& yes,
                         const std::string& no) = 0;
    // A modal question with three buttons, left to right first, second and
    // cancel; the one chosen: 0, 1 or 2. first is the default button
    // (Return), and Escape or closing the box answers cancel.
    virtual int ChooseOfThree(const std::string& text, const std::string& caption, const std::string& first,
                              const std::string& second, const std::string& cancel) = 0;
    // After an operation or a cancelled question, beside the idle picture,
    // until the next ShowBusy: what was done (lead), then where (name, from
    // the user's files: cut with an ellipsis where it does not fit; may be
    // empty).
    virtual void ShowOutcome(const std::string& lead, const std::string& name) = 0;
    // Where a running operation reports its progress; may be null. The
    // observer is called from the thread that runs the operation.
    virtual ProgressObserver* Progress() { return nullptr; }
    // Set by the window to stop the running operation, which then ends as
    // after any failure (nothing half-written stays); may be null. Cleared
    // by the window when it shows busy.
    virtual const std::atomic<bool>* StopRequest() { return nullptr; }
    // Where the running operation waits before each commit (the archive
    // taking its name, an unpacked file taking its own) while the window
    // holds it; may be null.
    virtual CommitGate* CommitBarrier() { return nullptr; }
};

// Holds a gate for as long as it lives: a question that must be answered
// before anything is committed.
class HeldCommits {
public:
    explicit HeldCommits(CommitGate& gate) : gate_(gate) { gate_.Hold(); }
    ~HeldCommits() { gate_.Release(); }
    HeldCommits(const HeldCommits&) = delete;
    HeldCommits& operator=(const HeldCommits&) = delete;

private:
    CommitGate& gate_;
};

} // namespace kom::ui
