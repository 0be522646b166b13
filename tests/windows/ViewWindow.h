// komview's Win32 window under test, driven by messages in the test's own
// process: its services answered by the test, keys as the keyboard gives
// them, archives made by hand, and a .txt type whose program is a stand-in.
#pragma once

#include "view/win32/TfrmView.h"

#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kom::test {

namespace view_window_detail {
namespace fs = std::filesystem;
using kom::view::win32::TfrmView;

// The window under test, with a folder chooser that gives `chosen` and
// questions answered with `answer`; openFile is the system's unless a test
// records instead.
struct ViewWindow {
    explicit ViewWindow(std::function<bool(HWND, const fs::path&)> open = nullptr)
        : form(GetModuleHandleW(nullptr), Services(std::move(open)))
    {
        form.Show(SW_SHOWNOACTIVATE);
        PumpWaiting();
    }

    TfrmView::TServices Services(std::function<bool(HWND, const fs::path&)> open)
    {
        TfrmView::TServices services = TfrmView::SystemServices();
        if (open)
            services.openFile = std::move(open);
        services.chooseFolder = [this](HWND, const std::wstring&) { return chosen; };
        services.ask = [this](HWND, const std::wstring& text, const std::wstring&, UINT type) {
            asked.push_back(text);
            askedTypes.push_back(type);
            return answer;
        };
        services.choose = [this](HWND, const std::wstring& text, const std::wstring&,
                                 const std::vector<std::wstring>& buttons, int defaultButton) {
            chooseTexts.push_back(text);
            offered = buttons;
            offeredDefault = defaultButton;
            return choice;
        };
        services.heldKeys = [this] { return held; };
        return services;
    }

    HWND Control(int id) const { return GetDlgItem(form.Handle(), id); }
    HWND List() const { return Control(TfrmView::kListId); }
    int Rows() const { return ListView_GetItemCount(List()); }
    std::wstring Cell(int row, int column) const
    {
        wchar_t text[1024] = {};
        ListView_GetItemText(List(), row, column, text, 1024);
        return text;
    }
    int Focused() const { return ListView_GetNextItem(List(), -1, LVNI_FOCUSED); }
    int SelectedCount() const { return ListView_GetSelectedCount(List()); }
    std::wstring Status() const { return WindowText(Control(TfrmView::kStatusId)); }
    std::wstring PreviewText() const { return WindowText(Control(TfrmView::kPreviewTextId)); }

    testing::AssertionResult Open(const fs::path& archive, int rows)
    {
        form.OpenLater(archive);
        if (PumpUntil([&] { return Rows() == rows && IsWindowVisible(List()); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << Rows() << " rows; the window says: "
                                           << Utf8FromPath(fs::path(WindowText(Control(TfrmView::kEmptyId))));
    }

    // A key as the keyboard gives it to the control with the focus, with
    // Ctrl or Shift held or not: what the window is told is held, never the
    // keyboard's state, which other programs on the display change.
    void Key(UINT key, bool control = false, bool shift = false)
    {
        held = {shift, control, false};
        HWND focus = GetFocus();
        SendMessageW(focus != nullptr ? focus : List(), WM_KEYDOWN, key, 1);
        held = {};
        PumpWaiting();
    }
    void Type(const std::wstring& text)
    {
        for (wchar_t c : text) {
            HWND focus = GetFocus();
            SendMessageW(focus != nullptr ? focus : List(), WM_CHAR, c, 1);
        }
        PumpWaiting();
    }

    std::optional<fs::path> chosen;
    int answer = IDOK;
    std::vector<std::wstring> asked;
    std::vector<UINT> askedTypes;
    // The box with buttons of its own (the close question, Ctrl+D's choice):
    // its texts, the last one's buttons and default, and the answer.
    std::vector<std::wstring> chooseTexts;
    std::vector<std::wstring> offered;
    int offeredDefault = -1;
    int choice = -1;
    kom::browse::Modifiers held;
    TfrmView form;   // last: its services use the members above
};

// OLE for the thread: the window's drags and the folder chooser need it.
struct OleThread {
    OleThread() { EXPECT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    ~OleThread() { OleUninitialize(); }
    OleThread(const OleThread&) = delete;
    OleThread& operator=(const OleThread&) = delete;
};

inline ArchiveEntry Entry(const std::string& name, const std::string& content)
{
    ArchiveEntry entry;
    entry.name = name;
    entry.stream = ZlibStream(content);
    entry.size = std::to_string(content.size());
    return entry;
}


// A .txt type of the test's own under the user's classes, whose open verb
// starts copy_opened.exe: it copies the file it is given to `copy` (or,
// made with Saving, copies `saved` over the file it is given, as an editor
// that saves by renaming a new file over the old one). Wine's
// classes root does not take in the user's classes as Windows' does: there
// the type goes into the machine's classes of the test's own prefix too.
class StandInTextType {
public:
    explicit StandInTextType(const fs::path& copy) : StandInTextType(L"\"" + copy.wstring() + L"\" \"%1\"") {}
    static std::unique_ptr<StandInTextType> Saving(const fs::path& saved)
    {
        return std::unique_ptr<StandInTextType>(new StandInTextType(L"\"%1\" \"" + saved.wstring() + L"\""));
    }
    StandInTextType(const StandInTextType&) = delete;
    StandInTextType& operator=(const StandInTextType&) = delete;

private:
    explicit StandInTextType(const std::wstring& arguments)
    {
        const std::wstring command = L"\"" + HostPath(COPY_OPENED_EXE).wstring() + L"\" " + arguments;
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            if (root == HKEY_LOCAL_MACHINE && Seen())
                break;
            saved_.push_back({root, Value(root, L".txt")});
            Set(root, L".txt", L"komtest.textfile");
            Set(root, L"komtest.textfile\\shell\\open\\command", command);
        }
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    }

public:
    ~StandInTextType()
    {
        for (const auto& [root, previous] : saved_) {
            RegDeleteTreeW(root, L"Software\\Classes\\komtest.textfile");
            if (previous)
                Set(root, L".txt", *previous);
            else
                RegDeleteKeyValueW(root, L"Software\\Classes\\.txt", nullptr);
        }
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    }

private:
    // Whether the classes root shows the type.
    static bool Seen()
    {
        return RegGetValueW(HKEY_CLASSES_ROOT, L"komtest.textfile\\shell\\open\\command", nullptr, RRF_RT_REG_SZ,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }
    static std::optional<std::wstring> Value(HKEY root, const std::wstring& key)
    {
        wchar_t value[1024] = {};
        DWORD bytes = sizeof value;
        if (RegGetValueW(root, (L"Software\\Classes\\" + key).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                         &bytes) != ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(value);
    }
    static void Set(HKEY root, const std::wstring& key, const std::wstring& text)
    {
        ASSERT_EQ(RegSetKeyValueW(root, (L"Software\\Classes\\" + key).c_str(), nullptr, REG_SZ, text.c_str(),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS)
            << Utf8FromPath(fs::path(key));
    }
    std::vector<std::pair<HKEY, std::optional<std::wstring>>> saved_;
};


} // namespace view_window_detail

using view_window_detail::Entry;
using view_window_detail::OleThread;
using view_window_detail::StandInTextType;
using view_window_detail::ViewWindow;

} // namespace kom::test
