/*
 * Splits the text into lines and turns each line that counts into one path, in order. A line
 * starting with "file:" goes through the URI reader, which checks the host first and then decodes
 * the escapes. When that yields nothing, the line itself becomes the path, so a URI that cannot be
 * read still counts as an item of the drop.
 */
#include "ui/DropText.h"

#include "platform/Utf8Path.h"

#include <optional>
#include <string>

namespace kom::ui {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%41" becomes "A"; a '%' not followed by two hex digits stays as it is.
std::string DecodePercent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" passes with i + 2 = 2 and size 3, giving 4 *
        // 16 + 1 = 65, while "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // Skips the two digits, so decoded text is not decoded again: "%2541" gives "%41".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The prefix must be in lower case already, since only the text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

// The local path a file: URI names, or nothing for another host.
std::optional<std::string> LocalPathOfFileUri(std::string_view uri)
{
    // The caller has matched "file:"; on a shorter text substr would throw.
    std::string_view rest = uri.substr(5);   // after "file:"
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    return DecodePercent(rest);
}

bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

std::vector<std::filesystem::path> PathsFromDropText(std::string_view text)
{
    std::vector<std::filesystem::path> paths;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
            line.remove_suffix(1);
        // The blank test comes first because front() needs a line that is not empty.
        if (IsBlank(line) || line.front() == '#')
            continue;

        std::optional<std::string> local;
        if (StartsWithNoCase(line, "file:"))
            local = LocalPathOfFileUri(line);
        paths.push_back(PathFromUtf8(local ? *local : line));
    }
    return paths;
}

} // namespace kom::ui
