/*
 * Both functions only build the bytes to write and keep no state: the caller remembers how wide
 * the shown line is and passes that in.
 */
#include "cli/LineRedraw.h"

#include "cli/TerminalText.h"

namespace kom::cli {

std::string RedrawnLine(std::string_view line, std::size_t shownColumns, bool escapes)
{
    std::string out = escapes ? "\r\033[K" : "\r";
    out += line;
    if (!escapes) {
        const std::size_t columns = DisplayColumns(line);
        // A line of 20 columns over one of 26 gets 6 spaces; one at least as wide covers the old
        // line by itself.
        if (columns < shownColumns)
            out.append(shownColumns - columns, ' ');
    }
    return out;
}

std::string ClearedLine(std::size_t shownColumns, bool escapes)
{
    if (escapes)
        return "\r\033[K";
    std::string out(shownColumns + 2, ' ');
    // The two extra characters hold the returns, so front and back are distinct even for 0
    // columns; for 5 columns the 7 characters are a return, 5 spaces and a return.
    out.front() = out.back() = '\r';
    return out;
}

} // namespace kom::cli
