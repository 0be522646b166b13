#include "platform/FileSystem.h"

#include "platform/Error.h"
#include "platform/Translation.h"

#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include "platform/win32/SystemPath.h"

#include <windows.h>
#endif

// What both systems share: splitting paths as typed. The system calls are
// in posix/ and win32/.

namespace kom {

namespace fs = std::filesystem;

namespace {

using Text = fs::path::string_type;

bool IsSeparator(fs::path::value_type c)
{
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == '/';
#endif
}

// Where the last part of the path lies in its text: after the root, without
// trailing separators.
struct PartBounds {
    std::size_t start = 0;
    std::size_t end = 0;
};

PartBounds FindLastPart(const fs::path& path)
{
    const Text& text = path.native();
    const std::size_t root = path.root_path().native().size();
    std::size_t end = text.size();
    while (end > root && IsSeparator(text[end - 1]))
        --end;
    std::size_t start = end;
    while (start > root && !IsSeparator(text[start - 1]))
        --start;
    return {start, end};
}

bool GivesNoName(const Text& part)
{
    const auto dot = static_cast<fs::path::value_type>('.');
    return part.empty() || (part.size() == 1 && part[0] == dot) ||
           (part.size() == 2 && part[0] == dot && part[1] == dot);
}

// The path's real location as the system resolves it: links and ".." on
// POSIX, the system's own textual rule on Windows.
fs::path RealPath(const fs::path& path)
{
#ifdef _WIN32
    const std::optional<std::wstring> full = FullPath(path);
    if (!full)
        throw Error(path, Fill(_("cannot find the full path: {0}"), {WindowsReason(GetLastError())}));
    return fs::path(*full);
#else
    struct Freed {
        void operator()(char* p) const { std::free(p); }
    };
    const std::unique_ptr<char, Freed> full(::realpath(path.c_str(), nullptr));
    if (!full)
        throw Error(path, Fill(_("cannot find the real path: {0}"), {SystemReason()}));
    return fs::path(full.get());
#endif
}

} // namespace

fs::path LastPart(const fs::path& path)
{
    const PartBounds last = FindLastPart(path);
    return fs::path(path.native().substr(last.start, last.end - last.start));
}

bool NamesFolderOnly(const fs::path& path)
{
    const PartBounds last = FindLastPart(path);
    return last.end != path.native().size() || GivesNoName(path.native().substr(last.start, last.end - last.start));
}

namespace {

// The folder part and the last part of a path whose last part is a name.
SplitName SplitAsTyped(const fs::path& path)
{
    const Text& text = path.native();
    const PartBounds last = FindLastPart(path);
    // The separators before the name go, but a root's own stays.
    const std::size_t root = path.root_path().native().size();
    std::size_t folderEnd = last.start;
    while (folderEnd > root && IsSeparator(text[folderEnd - 1]))
        --folderEnd;
    return {fs::path(text.substr(0, folderEnd)), fs::path(text.substr(last.start, last.end - last.start)),
            last.end != text.size()};
}

} // namespace

SplitName SplitPath(const fs::path& path)
{
    if (!GivesNoName(LastPart(path).native()))
        return SplitAsTyped(path);
#ifndef _WIN32
    // A folder deeper than the longest path the system takes whole: its
    // real path cannot be made, but its name can be found in the folder
    // above it, which the path as typed reaches with "/.." (as the system
    // resolves it: the real parent).
    if (std::optional<fs::path> name = NameInParent(path))
        return {path / "..", std::move(*name), true};
#endif
    SplitName split = SplitAsTyped(RealPath(path));
    split.namesFolder = true;
    return split;
}

bool NamesSameFile(const fs::path& a, const fs::path& b) noexcept
{
    const std::optional<FileIdentity> first = IdentityOf(a);
    return first && first == IdentityOf(b);
}

} // namespace kom
