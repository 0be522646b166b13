// The list of entries: a virtual Fl_Table_Row whose cells are drawn on
// demand from what the window hands it (each cell's text, whether a row is
// selected), with the header that sorts. It keeps neither entries nor the
// selection: it turns the mouse and keys into calls (a plain or Ctrl or
// Shift click, a key) and draws what it is told. A press on a selected row
// keeps the whole selection until the release, so that it can be dragged.
#pragma once

#include <FL/Fl_Table_Row.H>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class TEntryTable final : public Fl_Table_Row {
public:
    struct Column {
        int width = 100;
        bool rightAligned = false;
    };
    enum class Click { Plain, Ctrl, Shift };

    // What the window answers and is told; each is set once.
    std::function<std::string(int row, int column)> cellText;
    std::function<std::string(int column)> headerText;
    std::function<bool(int row)> rowSelected;
    std::function<bool(int row)> rowMarked;           // drawn in the colour of damage
    std::function<std::optional<int>()> focusRow;
    std::function<void(int column)> headerClicked;
    std::function<void(int row, Click click)> rowClicked;
    std::function<void()> openRequested;              // a double click
    std::function<void()> dragRequested;              // the mouse left a press on the selection
    std::function<bool()> keyPressed;                 // an FL_KEYBOARD event: true when taken

    TEntryTable(int x, int y, int w, int h, std::vector<Column> columns);

    // The number of rows shown.
    void RowCount(int count);
    // Scrolls so that the row is in view.
    void ShowRow(int row);
    // How many rows a page holds (Page Up, Page Down).
    int PageRows() const;
    // Where a cell is drawn (in the window's coordinates); false when it is not in view.
    bool CellBox(int row, int column, int& x, int& y, int& w, int& h);

    int handle(int event) override;

protected:
    void draw_cell(TableContext context, int row, int column, int x, int y, int w, int h) override;

private:
    std::vector<Column> columns_;
    int pressedRow_ = -1;  // a press on a selected row, decided at the release or drag
    int pressX_ = 0;
    int pressY_ = 0;
};
