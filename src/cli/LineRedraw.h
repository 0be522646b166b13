// How the progress line is drawn over itself on stderr. A terminal that
// takes escape sequences clears the line with "\033[K"; a console that
// does not (Windows' classic console without virtual-terminal processing
// shows it as "←[K") gets the line from its start again, with spaces over
// whatever the line before left to its right.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kom::cli {

// What to write so that line takes the place of a line of shownColumns
// columns (0: nothing shown yet).
std::string RedrawnLine(std::string_view line, std::size_t shownColumns, bool escapes);

// What to write so that a line of shownColumns columns is blank again,
// the cursor at its start, for the next text to begin a line of its own.
std::string ClearedLine(std::size_t shownColumns, bool escapes);

} // namespace kom::cli
