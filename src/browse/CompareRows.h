// The list while a comparison is shown (Ctrl+D, browse/Comparison.h): a
// column with each row's mark as `kom diff` prints it, the filter's choice
// of the differing rows (Show::DifferingOnly, BrowseModel::SetDiffering),
// and after the entries' rows one row for each name only the other side
// holds (its mark "A"); a bar says what was compared and offers its write
// back (a folder's: `kom update`, after UpdateQuestion) and its end.
#pragma once

#include "browse/BrowseModel.h"
#include "browse/Columns.h"
#include "browse/Comparison.h"
#include "browse/EditBar.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kom::browse {

// The entries marked (M, D), by entry number, for BrowseModel::SetDiffering.
std::vector<bool> DifferingEntries(const Comparison& comparison);

// The rows after the model's: the names only the other side holds, unless
// the list shows the damaged entries only.
std::size_t AddedRowsShown(const BrowseModel& model, const Comparison& comparison);

// The mark column's title, and its cell of a row (the model's rows, then
// the added ones); "" where the row equals the other side.
std::string MarkColumnTitle();
std::string MarkCell(const BrowseModel& model, const Comparison& comparison, std::size_t row);
// A cell of an added row (row counted from the first after the model's):
// the name in the name column, nothing in the others.
std::string AddedRowCell(const Comparison& comparison, std::size_t addedRow, Column column);

// "Compared with FOLDER: 2 modified, 1 added, 0 with no file", with
// 写回 (Ctrl+S) for a folder that differs in what update writes, and the
// button that ends the comparison.
BarState ComparisonBar(const Comparison& comparison);

// What Ctrl+D asks first, and its answers: a folder, an archive, cancel.
std::string CompareChoiceText();
std::string CompareFolderLabel();
std::string CompareArchiveLabel();

} // namespace kom::browse
