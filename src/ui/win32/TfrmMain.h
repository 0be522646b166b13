// The program's one window: the banner, the idle and busy status pictures and
// the progress of a running operation or the outcome of the last one. It
// takes shell drops, is the status display of DropFiles and runs the
// operations on a worker thread; closing it while one runs asks, then stops it.
#pragma once

#include "ui/DropFiles.h"
#include "ui/ProgressRelay.h"
#include "ui/WindowLayout.h"
#include "ui/WorkerRunner.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class TfrmMain final : public kom::ui::StatusIndicator {
public:
    static constexpr int kClientWidth = kom::ui::layout::kClientWidth;
    static constexpr int kClientHeight = kom::ui::layout::kClientHeight;
    static constexpr const wchar_t* kClassName = L"TfrmMain";
    static constexpr const wchar_t* kCaption = kom::ui::layout::kCaptionWide;

    // The child controls' identifiers (GetDlgItem).
    enum ControlId : int { kBannerId = 1, kIdleId, kBusyId, kProgressId };

    // Shows a modal message box; returns what MessageBoxW returns. words,
    // when given, replace the buttons' own, left to right. Tests put a
    // stand-in here: a real box would wait for a click.
    using TMessageBox = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption,
                                          UINT type, const std::vector<std::wstring>& words)>;
    // MessageBoxW, with the text wrapped to fit the work area of the
    // owner's screen less a margin, and the buttons' words set.
    static int SystemMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                                const std::vector<std::wstring>& words);

    // Creates the window, hidden, with its pictures and icon from the
    // program's resources; throws when they cannot be loaded.
    explicit TfrmMain(HINSTANCE instance, kom::ui::Operations operations = kom::ui::LibraryOperations(),
                      TMessageBox messageBox = SystemMessageBox);
    // Destroys the window without ending the message loop; waits for a
    // running operation.
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    HWND Handle() const { return handle_; }
    void Show(int showCommand);
    // The paths the program was started with, handled as a drop of them
    // once the message loop runs (WorkQueue::Open).
    void OpenWith(std::vector<std::filesystem::path> paths);
    // From now on, paths a later komdrop.exe sends (WM_COPYDATA,
    // ui/win32/HandOffWindow.h) are taken as those of OpenWith, and the
    // window comes to the front; none once it is closing.
    void ListenForHandOff();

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
    // Posted by the worker thread.
    static constexpr UINT kProgressMessage = WM_APP + 1;
    static constexpr UINT kFinishedMessage = WM_APP + 2;
    // Posted by OpenWith.
    static constexpr UINT kOpenMessage = WM_APP + 3;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void ReleaseResources();   // after the window is gone
    void FormCreate();
    void WMDropFiles(HDROP drop);
    void WMClose();
    void WMOpen();
    bool WMCopyData(const COPYDATASTRUCT& data);
    void HandleFinished();
    void RunDrop(const kom::ui::Drop& drop);
    void ShowStatusText(std::wstring lead, std::wstring name = {});
    void DrawStatusText(const DRAWITEMSTRUCT& item) const;
    int Box(const std::wstring& text, const std::wstring& caption, UINT type,
            const std::vector<std::wstring>& words = {});

    HINSTANCE instance_;
    kom::ui::Operations operations_;
    TMessageBox messageBox_;

    HWND handle_ = nullptr;
    HWND img_Banner = nullptr;
    HWND img_idle = nullptr;
    HWND img_busy = nullptr;
    HWND lbl_Progress = nullptr;
    HBITMAP bannerPicture_ = nullptr;
    HBITMAP idlePicture_ = nullptr;
    HBITMAP busyPicture_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HANDLE shippedFont_ = nullptr;   // the font the window carries, for this process alone
    HFONT leadFont_ = nullptr;       // the window's own texts, in the shipped font
    HFONT nameFont_ = nullptr;       // names from the user's files, in the system's message font
    std::wstring lead_;              // what the text beside the status picture shows:
    std::wstring name_;              // its fixed part, then a name

    kom::ui::ProgressRelay progress_;
    kom::CommitGate gate_;                  // held while the question on closing is open
    kom::ui::WorkerRunner runner_;          // after progress_ and gate_: a running operation uses them
    kom::ui::WorkQueue queue_{*this, operations_, runner_};
    std::exception_ptr createError_;
    std::vector<std::filesystem::path> arguments_;
    std::atomic<bool> stop_{false};  // read by the running operation
    bool busy_ = false;
    bool asking_ = false;            // the question on closing is open
    bool finishPending_ = false;     // the operation ended while it was open
    bool closing_ = false;           // the user chose to stop and close
    int openBoxes_ = 0;             // message boxes open on this window
    bool destroying_ = false;       // by the destructor: the program goes on
    bool listening_ = false;        // takes paths from later komdrop.exe
};
