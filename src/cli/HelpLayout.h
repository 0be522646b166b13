// How kom's help texts are laid out for a terminal of 80 columns: words of
// English text break at spaces; Chinese, Japanese and Korean text, written
// without spaces, breaks between its characters, each of which fills two
// columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kom::cli {

// Help lines hold at most this many columns.
inline constexpr std::size_t kHelpWidth = 79;

// The text laid out in lines of at most kHelpWidth columns: the first line
// begins with first, the others with indent spaces. The text's own line
// breaks are spaces. Lines break at spaces, and between wide characters
// (never before closing punctuation such as "，" or "）", nor after opening
// punctuation such as "（" or "「"); with brackets, a [bracketed group]
// never breaks. A word longer than a line stands alone. Ends with '\n'.
std::string LaidOut(std::string_view first, std::size_t indent, std::string_view text, bool brackets = false);

// Paragraphs (separated by an empty line) laid out anew, each one as
// LaidOut lays out a text, with an empty line between them.
std::string LaidOutParagraphs(std::string_view text);

} // namespace kom::cli
