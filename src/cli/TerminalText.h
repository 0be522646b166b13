// Text from an archive or a command line on its way to a terminal or a JSON
// reader. Names can hold anything: an escape sequence in a name must not
// retitle or repaint the user's terminal, and a byte that is not UTF-8 must
// not make a JSON listing unreadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kom::cli {

// The text with everything a terminal would act on made visible: C0
// controls and DEL as "\x1b", C1 controls and the characters that reorder
// or break lines (U+2028, U+2029, bidirectional marks, embeddings and
// isolates) as "\u202e", and bytes that are not UTF-8 as "\xff". All other
// text is kept as it is.
std::string TerminalText(std::string_view text);

// TerminalText fitted to a column of `width` characters: cut with "…" when
// longer, padded with spaces when shorter.
std::string ColumnText(std::string_view text, std::size_t width);

// The text as a JSON string, quotes included, always valid UTF-8: controls
// escaped ("\n", "\u001b"; DEL, C1 controls and the characters TerminalText
// escapes as "\u202e" too, so that a listing is safe on a terminal), and
// every byte that is not UTF-8 replaced by "\ufffd".
std::string JsonString(std::string_view text);

// Whether a terminal gives the character two columns: East Asian Wide and
// Fullwidth characters (Han, Hangul, kana, CJK punctuation, full-width
// forms and the planes of rarer Han).
bool IsWideCharacter(char32_t code);

// The columns a terminal gives the text: two for each wide character, one
// for any other (and for each byte that is not UTF-8).
std::size_t DisplayColumns(std::string_view text);

// The punctuation of CJK text that a line shown to a person never begins
// with (closing marks: a comma, a full stop, a closing bracket, which stay
// with the character before them) or ends with (opening brackets).
bool IsClosingMark(char32_t code);
bool IsOpeningMark(char32_t code);

// A count with its thousands grouped: 1120 -> "1,120".
std::string GroupedCount(std::uint64_t count);

} // namespace kom::cli
