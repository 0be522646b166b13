#include "cli/HelpLayout.h"

#include "cli/TerminalText.h"
#include "platform/Utf8Path.h"

#include <vector>

namespace kom::cli {

namespace {

// One piece that a line may not break inside, and whether a space stood
// before it (kept within a line, dropped at a break).
struct Piece {
    std::string text;
    bool spaceBefore = false;
};

std::vector<Piece> Pieces(std::string_view text, bool brackets)
{
    std::vector<Piece> pieces;
    bool space = false;      // a space since the last piece
    bool open = false;       // the last piece takes the next character whatever it is
    bool lastWide = false;   // the last character was wide: the next one may begin a piece
    int depth = 0;
    for (std::size_t at = 0; at < text.size();) {
        Utf8Character c = DecodeUtf8At(text, at);
        if (c.length == 0)
            c = {static_cast<unsigned char>(text[at]), 1};
        const std::string_view bytes = text.substr(at, c.length);
        at += c.length;
        if ((c.code == ' ' || c.code == '\n') && depth == 0) {
            space = true;
            open = false;
            continue;
        }
        const bool wide = IsWideCharacter(c.code);
        const bool breakBefore = depth == 0 && !open && (wide || lastWide) && !IsClosingMark(c.code);
        if (pieces.empty() || space || breakBefore) {
            pieces.push_back({std::string(bytes), space && !pieces.empty()});
        } else {
            pieces.back().text += bytes;
        }
        space = false;
        open = wide && IsOpeningMark(c.code);
        lastWide = wide;
        if (brackets)
            depth += c.code == '[' ? 1 : c.code == ']' && depth > 0 ? -1 : 0;
    }
    return pieces;
}

} // namespace

std::string LaidOut(std::string_view first, std::size_t indent, std::string_view text, bool brackets)
{
    std::string out(first);
    std::size_t column = DisplayColumns(first);
    bool lineHasPiece = false;
    for (const Piece& piece : Pieces(text, brackets)) {
        const std::size_t width = DisplayColumns(piece.text);
        const std::size_t gap = piece.spaceBefore ? 1 : 0;
        if (lineHasPiece && column + gap + width > kHelpWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineHasPiece = false;
        }
        if (lineHasPiece && gap) {
            out += ' ';
            ++column;
        }
        out += piece.text;
        column += width;
        lineHasPiece = true;
    }
    return out + "\n";
}

std::string LaidOutParagraphs(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find("\n\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        if (!out.empty())
            out += '\n';
        out += LaidOut("", 0, text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

} // namespace kom::cli
