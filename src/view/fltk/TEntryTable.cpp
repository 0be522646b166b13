/*
 * Turns an FLTK table into a list that asks its owner for everything it draws and reports what the
 * mouse and keys do. A left press goes out at once as a click or header click, or is held in
 * pressedRow_ until the mouse has moved far enough for a drag or the button goes up. cellText,
 * headerText, rowSelected and rowClicked are called without a test, so they must be set before the
 * table is drawn or clicked; the other callbacks may stay empty.
 */
#include "view/fltk/TEntryTable.h"

#include "ui/fltk/TextDrawing.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr Fl_Fontsize kTextSize = 13;
constexpr int kCellPadding = 4;
// How far the mouse moves with the button held before a drag starts.
constexpr int kDragDistance = 5;

} // namespace

TEntryTable::TEntryTable(int x, int y, int w, int h, std::vector<Column> columns)
    : Fl_Table_Row(x, y, w, h), columns_(std::move(columns))
{
    // The window's model keeps the selection, by entry.
    type(SELECT_NONE);
    // The header row is where cursor2rowcol finds the header presses that handle passes on; row
    // headers stay off, so column 0 is the first of columns_.
    col_header(1);
    col_resize(1);
    col_header_height(kom::ui::LineHeight(kTextSize) + 4);
    row_header(0);
    cols(static_cast<int>(columns_.size()));
    for (std::size_t i = 0; i < columns_.size(); ++i)
        col_width(static_cast<int>(i), columns_[i].width);
    color(FL_WHITE);
    selection_color(FL_SELECTION_COLOR);
    // An FLTK group collects the widgets made after it until it is ended; without this the
    // window's next widgets would land inside the table.
    end();
}

void TEntryTable::RowCount(int count)
{
    if (count == rows())
        return;
    // The height first: rows that rows(n) adds take the last row's height,
    // and setting every height after them walks all of them again.
    if (rows() == 0)
        rows(1);
    // This sets the height of the rows there are now, at least one by this point, so the rows
    // added next have a last row to copy from.
    row_height_all(kom::ui::LineHeight(kTextSize) + 2);
    rows(count);
    // A held press names a row by number, which may stand for another entry once the count has
    // changed.
    pressedRow_ = -1;
}

int TEntryTable::PageRows() const
{
    // One row less than fits, so a page move keeps a row in common: 300 pixels of 20-pixel rows
    // give 15 - 1 = 14. A table without rows has height 0 there, so the divisor is raised to 1,
    // and the result is at least 1.
    return std::max(1, tih / std::max(1, const_cast<TEntryTable*>(this)->row_height(0)) - 1);
}

bool TEntryTable::CellBox(int row, int column, int& x, int& y, int& w, int& h)
{
    // find_cell gives 0 when it has found the cell; a row cut off at the top or bottom of the
    // table's inner area is refused too, so the box is whole in height.
    if (find_cell(CONTEXT_CELL, row, column, x, y, w, h) != 0)
        return false;
    return y >= tiy && y + h <= tiy + tih;
}

void TEntryTable::ShowRow(int row)
{
    if (row < 0 || row >= rows())
        return;
    // With 14 from PageRows and row 10 on top, rows 10 to 24 need no scrolling. Row 25 moves the
    // top to 11, and row 8 becomes the top itself.
    const int shown = PageRows();
    if (row < row_position())
        row_position(row);
    else if (row > row_position() + shown)
        row_position(row - shown);
}

int TEntryTable::handle(int event)
{
    // Returning 1 takes the event; a case that breaks goes on to Fl_Table_Row, which does the
    // scrolling and the column resizing.
    switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
        // The dotted lines of the focus row are drawn only while the table has the focus, so both
        // gaining and losing it need a redraw.
        redraw();
        return 1;
    case FL_KEYBOARD:
        if (keyPressed && keyPressed())
            return 1;
        break;
    case FL_PUSH: {
        if (Fl::focus() != this)
            take_focus();
        int row = -1, column = -1;
        ResizeFlag resizing = RESIZE_NONE;
        const TableContext context = cursor2rowcol(row, column, resizing);
        // A press on the border between two headers has a resize flag and falls through to the
        // base class, which drags the column's width.
        if (context == CONTEXT_COL_HEADER && resizing == RESIZE_NONE && Fl::event_button() == FL_LEFT_MOUSE) {
            if (headerClicked)
                headerClicked(column);
            return 1;
        }
        if (context != CONTEXT_CELL || Fl::event_button() != FL_LEFT_MOUSE)
            break;
        const int state = Fl::event_state();
        if ((state & FL_CTRL) != 0) {
            rowClicked(row, Click::Ctrl);
            return 1;
        }
        if ((state & FL_SHIFT) != 0) {
            rowClicked(row, Click::Shift);
            return 1;
        }
        if (Fl::event_clicks() > 0) {
            // The count is cleared so that later code does not take this press for a double click.
            // The row is clicked before openRequested, which names no row and so depends on the
            // focus being there.
            Fl::event_clicks(0);
            rowClicked(row, Click::Plain);
            if (openRequested)
                openRequested();
            return 1;
        }
        // A row not selected is selected alone at once; on a selected row
        // the selection stays until the release, as a drag takes all of it.
        if (!rowSelected(row))
            rowClicked(row, Click::Plain);
        pressedRow_ = row;
        pressX_ = Fl::event_x();
        pressY_ = Fl::event_y();
        return 1;
    }
    case FL_DRAG:
        if (pressedRow_ >= 0) {
            // The two distances are added: 3 pixels across and 2 down make 5 and start the drag, 2
            // and 2 do not.
            if (std::abs(Fl::event_x() - pressX_) + std::abs(Fl::event_y() - pressY_) >= kDragDistance) {
                // Cleared before the call, since dragRequested may run the event loop, and a
                // release arriving there must not reduce the selection to one row.
                pressedRow_ = -1;
                if (dragRequested)
                    dragRequested();
            }
            return 1;
        }
        break;
    case FL_RELEASE:
        if (pressedRow_ >= 0) {
            // A release without a drag is the plain click that the press put off; after a press on
            // an unselected row it repeats the same click.
            rowClicked(std::exchange(pressedRow_, -1), Click::Plain);
            return 1;
        }
        break;
    default:
        break;
    }
    return Fl_Table_Row::handle(event);
}

void TEntryTable::draw_cell(TableContext context, int row, int column, int x, int y, int w, int h)
{
    switch (context) {
    case CONTEXT_COL_HEADER: {
        fl_push_clip(x, y, w, h);
        fl_draw_box(FL_THIN_UP_BOX, x, y, w, h, FL_BACKGROUND_COLOR);
        fl_color(FL_BLACK);
        fl_font(FL_HELVETICA, kTextSize);
        kom::ui::DrawText(headerText(column), x + kCellPadding, y + h - fl_descent() - 2, kTextSize);
        fl_pop_clip();
        return;
    }
    case CONTEXT_CELL: {
        fl_push_clip(x, y, w, h);
        const bool selected = rowSelected(row);
        fl_color(selected ? selection_color() : FL_WHITE);
        fl_rectf(x, y, w, h);
        const bool marked = rowMarked && rowMarked(row);
        // The selection's white wins over the dark red of a marked row, which would be hard to
        // read on the selection colour.
        fl_color(selected ? FL_WHITE : marked ? FL_DARK_RED : FL_BLACK);
        const std::string text = cellText(row, column);
        int at = x + kCellPadding;
        // In a column 62 wide, a text of 30 starts at x + 62 - 4 - 30 = x + 28, which leaves the
        // padding on its right.
        if (columns_[static_cast<std::size_t>(column)].rightAligned)
            at = x + w - kCellPadding - kom::ui::TextWidthOf(text, kTextSize);
        // Set after the measuring, as fl_descent below reads whichever font was set last.
        fl_font(FL_HELVETICA, kTextSize);
        kom::ui::DrawText(text, at, y + h - fl_descent() - 1, kTextSize);
        const std::optional<int> focus = focusRow ? focusRow() : std::nullopt;
        // Each cell draws only its top and bottom line, so the cells of the row join into one band
        // without strokes between columns.
        if (focus && *focus == row && Fl::focus() == this) {
            fl_color(FL_DARK3);
            fl_line_style(FL_DOT);
            fl_line(x, y, x + w - 1, y);
            fl_line(x, y + h - 1, x + w - 1, y + h - 1);
            // The line style is FLTK's global drawing state; left dotted, it would show in
            // whatever is drawn next.
            fl_line_style(0);
        }
        fl_pop_clip();
        return;
    }
    default:
        return;
    }
}
