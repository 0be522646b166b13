/*
 * Draws a button from a text it keeps itself instead of FLTK's label, and measures that text so
 * that callers can size the button.
 */
#include "view/fltk/TLabelButton.h"

#include "ui/fltk/TextDrawing.h"

#include <FL/fl_draw.H>

#include <utility>

TLabelButton::TLabelButton(int x, int y, int w, int h, std::string text) : Fl_Button(x, y, w, h), text_(std::move(text)) {}

void TLabelButton::Text(std::string text)
{
    text_ = std::move(text);
    redraw();
}

int TLabelButton::WidthFor(const std::string& text)
{
    fl_font(FL_HELVETICA, kTextSize);
    // The 20 leaves 10 pixels on each side, as draw centres the text.
    return kom::ui::TextWidthOf(text, kTextSize) + 20;
}

void TLabelButton::draw()
{
    draw_box(value() ? down_box() : box(), color());
    fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
    fl_font(FL_HELVETICA, kTextSize);
    const int width = kom::ui::TextWidthOf(text_, kTextSize);
    // With a height of 26, a font height of 16 and a descent of 4, the baseline is (26 + 16) / 2 -
    // 4 = 17 below the top.
    const int baseline = y() + (h() + fl_height()) / 2 - fl_descent();
    fl_push_clip(x() + 2, y() + 2, w() - 4, h() - 4);
    kom::ui::DrawText(text_, x() + (w() - width) / 2, baseline, kTextSize);
    fl_pop_clip();
}
