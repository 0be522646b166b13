/*
 * Runs the system's file dialog as a modal window and turns its outcome into a path, an empty
 * optional or an exception. ChooseFolder and ChooseArchive differ only in the flag they pass to
 * Choose, which sets the dialog up, shows it and reads the result. The calling thread must have
 * initialised COM already.
 */
#include "view/win32/FolderChooser.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <shobjidl.h>

#include <stdexcept>

namespace kom::view::win32 {
namespace {

// Releases a COM interface when it goes.
template <class T>
class TReleased {
public:
    TReleased() = default;
    TReleased(const TReleased&) = delete;
    TReleased& operator=(const TReleased&) = delete;
    ~TReleased()
    {
        if (object_ != nullptr)
            object_->Release();
    }
    // For a call that fills in the interface; a pointer already held would be overwritten without
    // a Release, so it is used once per object.
    T** Out() { return &object_; }
    T* operator->() const { return object_; }

private:
    T* object_ = nullptr;
};

[[noreturn]] void Refuse(HRESULT result)
{
    throw std::runtime_error(kom::Fill(_("the folder chooser cannot be shown: {0}"),
                                       {kom::WindowsReason(static_cast<unsigned long>(result))}));
}

} // namespace

namespace {

std::optional<std::filesystem::path> Choose(HWND owner, const std::wstring& title, bool folder)
{
    TReleased<IFileOpenDialog> dialog;
    HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                      reinterpret_cast<void**>(dialog.Out()));
    if (FAILED(result))
        Refuse(result);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The flags are added to the dialog's own defaults. FOS_FORCEFILESYSTEM keeps out items
    // without a file system path, which SIGDN_FILESYSPATH could not name below.
    dialog->SetOptions(options | (folder ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST) | FOS_FORCEFILESYSTEM |
                       FOS_PATHMUSTEXIST);
    // Named variables, because the filter array keeps only pointers into them.
    const std::wstring archives = kom::WideFromUtf8(_("Archives"));
    const std::wstring every = kom::WideFromUtf8(_("All files"));
    const COMDLG_FILTERSPEC types[] = {{archives.c_str(), L"*.kom"}, {every.c_str(), L"*.*"}};
    if (!folder)
        dialog->SetFileTypes(2, types);
    dialog->SetTitle(title.c_str());
    result = dialog->Show(owner);
    // Cancelling arrives as a failure code, so it is told apart before the general test, which
    // would throw.
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return std::nullopt;
    if (FAILED(result))
        Refuse(result);
    TReleased<IShellItem> item;
    result = dialog->GetResult(item.Out());
    if (FAILED(result))
        Refuse(result);
    wchar_t* path = nullptr;
    result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(result))
        Refuse(result);
    std::filesystem::path chosen(path);
    CoTaskMemFree(path);
    return chosen;
}

} // namespace

std::optional<std::filesystem::path> ChooseFolder(HWND owner, const std::wstring& title)
{
    return Choose(owner, title, true);
}

std::optional<std::filesystem::path> ChooseArchive(HWND owner, const std::wstring& title)
{
    return Choose(owner, title, false);
}

} // namespace kom::view::win32
