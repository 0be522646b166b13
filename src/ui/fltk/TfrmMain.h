// The program's one window: a banner, the idle and busy status pictures, the
// progress of a running operation or the outcome of the last one, and a drop
// target over all of it. It is the status display of DropFiles and runs its
// operations on a worker; closing it while one runs asks, then stops it.
#pragma once

#include "ui/DropFiles.h"
#include "ui/ProgressRelay.h"
#include "ui/WindowLayout.h"
#include "ui/WorkerRunner.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_PNG_Image.H>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TDropTarget;
class TTextBlock;

class TfrmMain final : public Fl_Double_Window, public kom::ui::StatusIndicator {
public:
    static constexpr int kClientWidth = kom::ui::layout::kClientWidth;
    static constexpr int kClientHeight = kom::ui::layout::kClientHeight;

    TfrmMain();
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // The paths the program was started with, handled as a drop of them
    // once the window is shown (WorkQueue::Open).
    void OpenWith(std::vector<std::filesystem::path> paths);
    // Paths a second komdrop handed over: worked as those of OpenWith, the
    // window raised. false, taking nothing, once it is closing.
    bool TakeHanded(std::vector<std::filesystem::path> paths);

    // StatusIndicator, on the window's thread.
    void ShowBusy() override;
    void ShowIdle() override;
    void RepaintNow() override;
    void Message(const std::string& text, const std::string& caption) override;
    void ShowError(const std::string& text) override;
    bool Confirm(const std::string& text, const std::string& caption, const std::string& yes,
                 const std::string& no) override;
    int ChooseOfThree(const std::string& text, const std::string& caption, const std::string& first,
                      const std::string& second, const std::string& cancel) override;
    void ShowOutcome(const std::string& lead, const std::string& name) override;
    kom::ProgressObserver* Progress() override;
    const std::atomic<bool>* StopRequest() override;
    kom::CommitGate* CommitBarrier() override;

private:
    void FormCreate();
    bool AcceptsDrop() const;
    void DropArrived(std::string text);
    static void HandleDrop(void* data);      // timer, after the drop event
    static void CloseRequested(Fl_Widget* widget, void* data);
    void ShowStatusText(const std::string& text);
    void HandleFinished();
    static void ProgressArrived(void* data);     // Fl::awake callbacks, on the window's thread
    static void OperationFinished(void* data);

    std::unique_ptr<Fl_JPEG_Image> bannerPicture_;
    std::unique_ptr<Fl_JPEG_Image> idlePicture_;
    std::unique_ptr<Fl_JPEG_Image> busyPicture_;
    std::unique_ptr<Fl_PNG_Image> icon_;

    Fl_Box* img_Banner = nullptr;
    Fl_Box* img_idle = nullptr;
    Fl_Box* img_busy = nullptr;
    TTextBlock* lbl_Progress = nullptr;
    TDropTarget* dropTarget_ = nullptr;

    kom::ui::Operations operations_ = kom::ui::LibraryOperations();
    kom::ui::ProgressRelay progress_;
    kom::CommitGate gate_;           // held while the question on closing is open
    kom::ui::WorkerRunner runner_;   // after progress_ and gate_: a running operation uses them
    kom::ui::WorkQueue queue_{*this, operations_, runner_};
    std::optional<std::string> pendingDrop_;
    std::vector<std::filesystem::path> pendingArguments_;
    std::atomic<bool> stop_{false};   // read by the running operation
    bool busy_ = false;
    bool asking_ = false;             // the question on closing is open
    bool finishPending_ = false;      // the operation ended while it was open
    bool closing_ = false;            // the user chose to stop and close
};
