// How komdrop draws text: its own texts with the shipped font, and each
// character that font lacks (names from the user's files) with a system
// font that has it. FLTK 1.3 draws a string with one font and no fallback,
// so text is drawn in runs of one font each.
#pragma once

#include "ui/TextFit.h"

#include <FL/Enumerations.H>

#include <string_view>

namespace kom::ui {

// At start, before any window: loads the shipped font and makes it
// FL_HELVETICA (and its bold face), so widgets' labels use it too. When it
// cannot be loaded the system's fonts draw everything.
void UseShippedFont();

// The width of the text (one line) at the size, as DrawText draws it.
int TextWidthOf(std::string_view text, Fl_Fontsize size);
// TextWidthOf at one size, for WrapLines and CutToWidth.
TextWidth MeasureAt(Fl_Fontsize size);
// The height of a line at the size.
int LineHeight(Fl_Fontsize size);
// Draws one line with its baseline at y, in the current colour.
void DrawText(std::string_view text, int x, int y, Fl_Fontsize size);

} // namespace kom::ui
