#include "cli/FileWildcards.h"

#include "names/MemberOrder.h"
#include "names/NamePattern.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <string_view>

namespace kom::cli {

namespace {

bool IsSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// Where the operand's last part begins: after its last separator, or, on
// Windows, after a drive with no separator ("Z:*.kom").
std::size_t LastPartStart(std::string_view operand)
{
    std::size_t start = operand.size();
    while (start > 0 && !IsSeparator(operand[start - 1]))
        --start;
#ifdef _WIN32
    if (start == 0 && operand.size() >= 2 && operand[1] == ':')
        start = 2;
#endif
    return start;
}

// Where a path's own parts begin: after the prefix of an extended or a
// device path ("\\?\", "\??\", "\\.\"), whose "?" is no wildcard.
std::size_t PartsStart(std::string_view operand)
{
#ifdef _WIN32
    if (operand.size() >= 4 && IsSeparator(operand[0]) && IsSeparator(operand[3]) &&
        (operand[2] == '?' || operand[2] == '.') && (IsSeparator(operand[1]) || operand[1] == '?'))
        return 4;
#endif
    (void)operand;
    return 0;
}

bool IsWildcard(char c)
{
    return c == '*' || c == '?';
}

// The last part as a pattern of entry names: "*" and "?" as they are,
// everything else plain.
std::string AsPattern(std::string_view part)
{
    std::string pattern;
    for (const char c : part) {
        if (!IsWildcard(c) && (c == '[' || c == '\\'))
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

} // namespace

bool HoldsFileWildcard(const std::string& operand)
{
    const std::size_t last = LastPartStart(operand);
    const std::string_view folder = std::string_view(operand).substr(0, last).substr(PartsStart(operand));
    if (std::any_of(folder.begin(), folder.end(), IsWildcard))
        throw UsageError(Fill(_("{0}: a wildcard (* or ?) is taken only in the last part of a path"), {operand}));
    return std::any_of(operand.begin() + static_cast<std::ptrdiff_t>(last), operand.end(), IsWildcard);
}

std::vector<std::string> NamesMatching(const std::string& operand)
{
    const std::size_t last = LastPartStart(operand);
    const std::string folder = operand.substr(0, last);
    const std::string_view part = std::string_view(operand).substr(last);
    const CompiledPattern pattern(AsPattern(part), true);
    // cmd's "name.*" is also the name with no extension.
    const bool anyExtension = part.size() >= 2 && part.substr(part.size() - 2) == ".*";
    const CompiledPattern withoutExtension(AsPattern(part.substr(0, anyExtension ? part.size() - 2 : 0)), true);

    std::vector<std::string> names;
    for (const std::filesystem::path& name : ListNames(PathFromUtf8(folder.empty() ? "." : folder))) {
        std::string utf8 = Utf8FromPath(name);
        if (pattern.Matches(utf8) || (anyExtension && withoutExtension.Matches(utf8)))
            names.push_back(std::move(utf8));
    }
    if (names.empty())
        throw Error(PathFromUtf8(operand), _("no file matches it"));
    std::sort(names.begin(), names.end(), StoredBefore);
    for (std::string& name : names)
        name.insert(0, folder);
    return names;
}

std::vector<std::string> ExpandFileOperands(const CommandSpec& command, const std::vector<std::string>& operands)
{
    std::vector<std::string> expanded;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const std::string& operand = operands[i];
        const bool onDisk = i < command.onDisk.single || command.onDisk.rest;
        if (!onDisk || !HoldsFileWildcard(operand)) {
            expanded.push_back(operand);
            continue;
        }
        const std::vector<std::string> names = NamesMatching(operand);
        if (i < command.onDisk.single && names.size() > 1)
            throw UsageError(Fill(Plural("{0} matches {1} file, but {2} takes one there",
                                         "{0} matches {1} files, but {2} takes one there", names.size()),
                                  {operand, std::to_string(names.size()), command.name}));
        expanded.insert(expanded.end(), names.begin(), names.end());
    }
    return expanded;
}

} // namespace kom::cli
