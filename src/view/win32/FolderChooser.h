// The system's folder chooser (IFileOpenDialog with FOS_PICKFOLDERS), and
// its chooser of an archive (the same dialog for one file).
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kom::view::win32 {

// Asks for a folder; nothing when the user cancels. Throws
// std::runtime_error with the system's reason when the dialog cannot be
// shown. Tests put a stand-in in the window's place of it.
using TChooseFolder = std::function<std::optional<std::filesystem::path>(HWND owner, const std::wstring& title)>;

std::optional<std::filesystem::path> ChooseFolder(HWND owner, const std::wstring& title);
// The same for one existing file, archives (*.kom) offered first.
std::optional<std::filesystem::path> ChooseArchive(HWND owner, const std::wstring& title);

} // namespace kom::view::win32
