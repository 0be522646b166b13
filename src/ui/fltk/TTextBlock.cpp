#include "ui/fltk/TTextBlock.h"

#include "ui/fltk/TextDrawing.h"

#include <FL/fl_draw.H>

#include <utility>

TTextBlock::TTextBlock(int x, int y, int w, int h, Fl_Fontsize size) : Fl_Widget(x, y, w, h), size_(size)
{
    box(FL_NO_BOX);
    labelcolor(FL_FOREGROUND_COLOR);
}

void TTextBlock::Lines(std::vector<std::string> lines)
{
    if (lines == lines_)
        return;
    lines_ = std::move(lines);
    // No box of its own: what lies beneath is painted again.
    if (parent() != nullptr)
        parent()->damage(FL_DAMAGE_ALL, x(), y(), w(), h());
    redraw();
}

void TTextBlock::draw()
{
    fl_push_clip(x(), y(), w(), h());
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    const int height = kom::ui::LineHeight(size_);
    fl_font(FL_HELVETICA, size_);
    // The baseline of the first line, centred in its line height.
    int baseline = y() + (height - fl_height()) / 2 + fl_height() - fl_descent();
    for (const std::string& line : lines_) {
        kom::ui::DrawText(line, x(), baseline, size_);
        baseline += height;
    }
    fl_pop_clip();
}
