// The form in which a path is handed to Windows. Every file, folder, rename
// and listing call of the platform layer passes its path through
// SystemPath: messages keep the path as the user gave it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kom {

// Paths from this length on (in UTF-16 units) are handed over in the
// extended form. Creating a folder is the tightest limit of the plain form:
// MAX_PATH less room for an 8.3 file name in it.
constexpr std::size_t kLongPath = 248;

// The path made absolute and normalised as Windows itself resolves it
// (GetFullPathNameW: "/" becomes "\", "." and ".." are resolved, a relative
// path is taken from the current folder). An extended path is absolute
// already: it comes back as SystemPath gives it. Nullopt when it cannot be.
std::optional<std::wstring> FullPath(const std::filesystem::path& path);

// True when the system takes the path for a device: its full path is a
// device path ("\\.\"), as for "NUL" or "con.kom" in any folder.
bool NamesDevice(const std::filesystem::path& path);

// A path that is, or made absolute becomes, kLongPath characters or more,
// in its extended form: "\\?\C:\...", "\\?\UNC\server\share\..." for a
// network path. The system takes that form literally and without the
// 260-character limit, whether or not long paths are switched on, so it is
// made from the full path. Shorter paths, device paths ("\\.\", also what a
// device's name such as "nul.kom" resolves to, at any length) and paths that
// cannot be resolved are returned as they are: the call then fails with the
// system's own reason. Extended paths ("\\?\", or "\??\", the same prefix
// as the system writes it) are given as "\\?\" with "\" between the
// parts, whatever separators they were typed with.
std::wstring SystemPath(const std::filesystem::path& path);

} // namespace kom
