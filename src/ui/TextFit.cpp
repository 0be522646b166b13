#include "ui/TextFit.h"

#include "cli/TerminalText.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cstdint>

namespace kom::ui {

namespace {

// The length of the UTF-8 character at text[i]; a stray byte counts as one.
std::size_t CharacterLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t n = 1;
    while (n < length && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// Whether a line may end after this character: spaces, separators, and the
// characters of scripts written without spaces (CJK, their punctuation).
bool BreaksAfter(std::string_view character)
{
    if (character.size() == 1)
        return character[0] == ' ' || character[0] == '/' || character[0] == '\\' || character[0] == '-' ||
               character[0] == '_' || character[0] == '.' || character[0] == ',';
    // Three-byte characters from U+2E80 on: CJK, kana, hangul, full-width forms.
    const auto lead = static_cast<unsigned char>(character[0]);
    const auto second = static_cast<unsigned char>(character[1]);
    return character.size() == 3 && (lead > 0xE2 || (lead == 0xE2 && second >= 0xBA));
}

// Whether a line may not begin with this character: a closing mark of CJK
// text, which stays with the character before it.
bool StaysWithThePrevious(std::string_view character)
{
    const Utf8Character c = DecodeUtf8At(character, 0);
    return c.length == character.size() && cli::IsClosingMark(c.code);
}

void WrapOneLine(std::string_view line, int maxWidth, const TextWidth& width, std::vector<std::string>& lines)
{
    while (!line.empty()) {
        if (width(line) <= maxWidth) {
            lines.emplace_back(line);
            return;
        }
        // The longest start that fits, and the last break inside it.
        std::size_t fits = CharacterLength(line, 0);
        std::size_t lastBreak = 0;
        if (BreaksAfter(line.substr(0, fits)))
            lastBreak = fits;
        while (fits < line.size()) {
            const std::size_t length = CharacterLength(line, fits);
            if (width(line.substr(0, fits + length)) > maxWidth)
                break;
            const std::size_t after = fits + length;
            if (BreaksAfter(line.substr(fits, length)) &&
                (after >= line.size() || !StaysWithThePrevious(line.substr(after, CharacterLength(line, after)))))
                lastBreak = after;
            fits += length;
        }
        // A break that fits, unless it leaves almost nothing on this line.
        const std::size_t end = lastBreak > fits / 2 ? lastBreak : fits;
        std::string_view piece = line.substr(0, end);
        line.remove_prefix(end);
        // A space at the break belongs to neither line.
        while (!piece.empty() && piece.back() == ' ' && piece.size() > 1)
            piece.remove_suffix(1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        lines.emplace_back(piece);
    }
}

} // namespace

std::vector<std::string> WrapLines(std::string_view text, int maxWidth, const TextWidth& width)
{
    std::vector<std::string> lines;
    while (true) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.empty())
            lines.emplace_back();
        else
            WrapOneLine(line, maxWidth, width, lines);
        if (end == std::string_view::npos)
            return lines;
        text.remove_prefix(end + 1);
    }
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string CutToWidth(std::string_view text, int maxWidth, const TextWidth& width)
{
    if (width(text) <= maxWidth)
        return std::string(text);
    static constexpr std::string_view kEllipsis = "…";
    std::size_t fits = 0;
    while (fits < text.size()) {
        const std::size_t next = fits + CharacterLength(text, fits);
        if (width(std::string(text.substr(0, next)) + std::string(kEllipsis)) > maxWidth)
            break;
        fits = next;
    }
    return std::string(text.substr(0, fits)) + std::string(kEllipsis);
}

OutcomeParts FitOutcome(std::string_view lead, std::string_view name, int maxWidth, const TextWidth& leadWidth,
                        const TextWidth& nameWidth)
{
    const int room = maxWidth - leadWidth(lead);
    if (name.empty() && room >= 0)
        return {std::string(lead), ""};
    if (room < nameWidth("…"))
        return {CutToWidth(lead, maxWidth, leadWidth), ""};
    return {std::string(lead), CutToWidth(name, room, nameWidth)};
}

int BoxTextWidth(int workAreaWidth, int chrome)
{
    return std::max(1, std::min(kMaxBoxTextWidth, workAreaWidth - 2 * kBoxMargin - chrome));
}

int BoxTextLines(int workAreaHeight, int chrome, int lineHeight)
{
    return std::max(1, (workAreaHeight - 2 * kBoxMargin - chrome) / std::max(1, lineHeight));
}

int CentredEdge(int centre, int size, int start, int length)
{
    return std::clamp(centre - size / 2, start, std::max(start, start + length - size));
}

std::vector<std::string> BoxLines(std::string_view text, int maxWidth, int maxLines, const TextWidth& width)
{
    std::vector<std::string> lines = WrapLines(text, maxWidth, width);
    const auto most = static_cast<std::size_t>(std::max(1, maxLines));
    if (lines.size() > most) {
        lines.resize(most - 1);
        lines.emplace_back("…");
    }
    return lines;
}

} // namespace kom::ui
