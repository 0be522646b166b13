// Fitting the window's texts to a width in pixels, the same for both front
// ends; each measures with its own fonts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kom::ui {

// The width in pixels of a piece of UTF-8 text, as a front end draws it.
using TextWidth = std::function<int(std::string_view text)>;

// The text as lines no wider than maxWidth: a line ends at each '\n', and a
// longer one is broken after its last space, path separator or CJK
// character that fits (the space is dropped; a closing mark of CJK text
// such as "，" or "？" stays with the character before it), or else
// between any two characters. A line holds at least one character, however narrow maxWidth.
std::vector<std::string> WrapLines(std::string_view text, int maxWidth, const TextWidth& width);

// The lines joined again with '\n'.
std::string JoinLines(const std::vector<std::string>& lines);

// The text as it is when it fits maxWidth; otherwise its longest start
// that fits with "…" after it (only "…" when nothing more fits).
std::string CutToWidth(std::string_view text, int maxWidth, const TextWidth& width);

// The outcome line in two parts, lead and name, each measured as it is
// drawn: the name cut (CutToWidth) to the room the lead leaves; when the
// lead leaves no room even for "…", the lead alone, itself cut where it
// does not fit.
struct OutcomeParts {
    std::string lead;
    std::string name;
};
OutcomeParts FitOutcome(std::string_view lead, std::string_view name, int maxWidth, const TextWidth& leadWidth,
                        const TextWidth& nameWidth);

// The widest box text the screen can hold: at most kMaxBoxTextWidth, and at
// most the work area's width less kBoxMargin on each side and `chrome` (the
// box's own frame and padding around its text).
int BoxTextWidth(int workAreaWidth, int chrome);

// The most lines of lineHeight pixels a box can show on a work area
// workAreaHeight pixels high, less kBoxMargin above and below and `chrome`
// (its title, buttons and padding); at least 1.
int BoxTextLines(int workAreaHeight, int chrome, int lineHeight);

// Where a box `size` pixels wide (or high) begins when it is centred on
// `centre`: moved as little as needed to lie within the work area that
// begins at `start` and is `length` long; a box larger than the area begins
// where the area does (its title and its left edge stay on the screen).
int CentredEdge(int centre, int size, int start, int length);

// The text as WrapLines gives it, in at most maxLines lines: when it takes
// more, its first maxLines - 1 lines and then a line "…".
std::vector<std::string> BoxLines(std::string_view text, int maxWidth, int maxLines, const TextWidth& width);

inline constexpr int kMaxBoxTextWidth = 520;
inline constexpr int kBoxMargin = 24;

} // namespace kom::ui
