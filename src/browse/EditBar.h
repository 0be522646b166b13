// What the browser's window shows of its edits, the same on every system.
// The bar above the list: what it says and which buttons it has, from the
// pending edits. Hidden (no text) with nothing to say.
//   - entries saved in their programs, not written back: "2 个文件已修改"
//     with 写回 (Ctrl+S) and 放弃;
//   - the archive changed by another program since it was read (its watch
//     noticed, or a write found it so): that, with 重新打开, and, while
//     saved files are not written back, the offer to save them elsewhere.
#pragma once

#include "browse/BrowseModel.h"
#include "browse/Columns.h"
#include "browse/EditPlans.h"
#include "browse/PendingEdits.h"

#include <string>
#include <vector>

namespace kom::browse {

enum class BarButton {
    WriteBack, Discard, Reopen, SaveElsewhere,
    Update, EndComparison,   // a comparison's (browse/CompareRows.h)
};

struct BarState {
    std::string text;                 // "" : the bar is hidden
    std::vector<BarButton> buttons;   // left to right
};

// What the status line says when an action must wait for the work that
// runs (an extraction, an edit, a write back): nothing was done, and to do
// it again once that work has ended. (Starting other work would stop the
// work that runs: an edit the user asked for would end unwritten.)
enum class Waited { Extract, Add, WriteBack, Delete, Rename, Compare, Open, Reopen, Drag };
std::string BusyText(Waited action);

BarState BarOf(const PendingEdits& edits);

// A button's label, with its key where it has one ("Write back (Ctrl+S)").
std::string BarButtonLabel(BarButton button);

// The window's title: the model's, and what is pending
// ("data.kom — komview (2 files modified)"), or that the archive was
// changed by another program since it was read.
std::string TitleWithEdits(const BrowseModel& model, const PendingEdits* edits);

// A cell of the list: the model's, except that the check column of an
// entry saved in its program and not written back says so (ModifiedText).
std::string CellWithEdits(const BrowseModel& model, const PendingEdits* edits, std::size_t row, Column column);

// A question of the edits in one box: its text, a blank line, its lines
// (none: the text alone); answered Yes or No, the default as it says.
std::string QuestionBody(const Question& question);
std::string YesWord();
std::string NoWord();

} // namespace kom::browse
