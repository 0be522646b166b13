#include "names/EntryName.h"

#include "names/MemberOrder.h"
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/TempFile.h"
#include "platform/WriterLock.h"
#include "platform/Utf8Path.h"

#include <array>
#include <cstdio>
#include <string>

namespace kom {

std::optional<std::string> PlainNameProblem(std::string_view name)
{
    // TRANSLATORS: "entry" is a file inside the archive.
    if (name.empty())
        return _("entry has no name");
    if (name == "." || name == "..")
        return _("entry name would leave the output folder");
    if (name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos)
        return _("entry name holds a path delimiter or NUL, which would leave the output folder");
    return std::nullopt;
}

std::optional<std::string> WhyUnsafe(std::string_view name)
{
    if (std::optional<std::string> problem = PlainNameProblem(name))
        return problem;
    if (!IsValidUtf8(name))
        return _("entry name is not valid UTF-8");
    return std::nullopt;
}

void CheckEntryName(std::string_view name)
{
    if (std::optional<std::string> reason = WhyUnsafe(name))
        throw FormatError(*reason, std::string(name));
}

std::optional<std::string> WhyNotStorable(std::string_view name)
{
    if (std::optional<std::string> reason = WhyUnsafe(name))
        return reason;
    for (const char16_t unit : Utf16FromUtf8(name)) {
        const bool control = unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r';
        if (control || unit == 0xFFFE || unit == 0xFFFF) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(unit));
            // TRANSLATORS: {0} is a character's code in hexadecimal (U+001B).
            return Fill(_("the file name holds the character U+{0}, which the table's XML cannot hold"), {code});
        }
    }
    return std::nullopt;
}

std::optional<std::string> WindowsNameProblem(std::string_view name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            return Fill(_("Windows does not allow the control character U+{0} in file names"), {code});
        }
    }
    if (const std::size_t at = name.find_first_of("\"*/:<>?\\|"); at != std::string_view::npos)
        return Fill(_("Windows does not allow the character {0} in file names"), {name.substr(at, 1)});
    if (!name.empty() && name.back() == ' ')
        return _("Windows drops a trailing space from file names");
    if (!name.empty() && name.back() == '.')
        return _("Windows drops a trailing dot from file names");
    // The device names stand for devices in any folder, also before an
    // extension ("nul.txt") and before trailing spaces ("CON .txt").
    std::string base = AsciiLower(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static constexpr std::array<std::string_view, 6> kDevices = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    bool reserved = false;
    for (const std::string_view device : kDevices)
        reserved = reserved || base == device;
    // COM and LPT with a digit, or with the superscript digits that
    // Windows takes for digits there: U+00B9, U+00B2, U+00B3 (in UTF-8).
    if (base.size() >= 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0)) {
        const std::string_view number = std::string_view(base).substr(3);
        reserved = reserved || (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
                   number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
    }
    if (reserved)
        return Fill(_("Windows reserves the name {0} for a device"), {name.substr(0, base.size())});
    return std::nullopt;
}

std::optional<std::string> LongNameProblem(std::string_view name)
{
    constexpr std::size_t kLongest = 255;
    // A UTF-16 unit takes at least one byte of UTF-8: a name of at most
    // 255 bytes fits both limits.
    if (name.size() <= kLongest)
        return std::nullopt;
    // Both counts pass 255 here: no singular form is ever said.
    const std::string bytes = std::to_string(name.size());
    const std::size_t units = IsValidUtf8(name) ? Utf16FromUtf8(name).size() : name.size();
    if (units > kLongest)
        // TRANSLATORS: {0} is the name's length in UTF-16 code units, {1} in bytes (both above 255).
        return Fill(_("the name is {0} UTF-16 units ({1} bytes) long; Windows holds names of at most 255 units and "
                      "Linux file systems of at most 255 bytes, so this entry will not unpack"),
                    {std::to_string(units), bytes});
    // TRANSLATORS: {0} is the name's length in bytes (above 255).
    return Fill(_("the name is {0} bytes long in UTF-8; Linux file systems hold names of at most 255 bytes, so this "
                  "entry will not unpack there"),
                {bytes});
}

std::optional<std::string> SteeringNameProblem(std::string_view name)
{
    if (SameNameIgnoringCase(name, kIgnoreFileName))
        return _("it is the name of the file that lists what pack and update leave out of a folder; unpacked, the "
                 "entry would steer what they store");
    if (IsTempFileName(name))
        return _("it has the form of kom's temporary files, which pack and update skip");
    if (WriterLock::IsLockFileName(name))
        return _("it has the form of kom's lock files, which pack and update skip");
    return std::nullopt;
}

std::vector<std::string> NameWarnings(std::string_view name)
{
    std::vector<std::string> warnings;
    if (const std::optional<std::string> problem = WindowsNameProblem(name))
        // TRANSLATORS: {0} says what Windows does not allow in the name.
        warnings.push_back(Fill(_("{0}; this entry will not unpack on Windows"), {*problem}));
    if (std::optional<std::string> problem = LongNameProblem(name))
        warnings.push_back(std::move(*problem));
    return warnings;
}

} // namespace kom
