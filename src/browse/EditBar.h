// The bar above the browser's list: what it says and which buttons it
// has, from the pending edits. Hidden (no text) with nothing to say.
//   - entries saved in their programs, not written back: "2 个文件已修改"
//     with 写回 (Ctrl+S) and 放弃;
//   - the archive changed by another program since it was read (its watch
//     noticed, or a write found it so): that, with 重新打开, and, while
//     saved files are not written back, the offer to save them elsewhere.
#pragma once

#include "browse/PendingEdits.h"

#include <string>
#include <vector>

namespace kom::browse {

enum class BarButton { WriteBack, Discard, Reopen, SaveElsewhere };

struct BarState {
    std::string text;                 // "" : the bar is hidden
    std::vector<BarButton> buttons;   // left to right
};

BarState BarOf(const PendingEdits& edits);

// A button's label, with its key where it has one ("Write back (Ctrl+S)").
std::string BarButtonLabel(BarButton button);

} // namespace kom::browse
