// Ctrl+D: the archive shown compared with a folder or a second archive
// (browse/Comparison.h), as a column of marks, a choice of the filter and
// the A rows after the entries (browse/CompareRows.h); a folder's
// comparison is written back as `kom update` of it.
#include "view/fltk/TfrmView.h"

#include "browse/CompareRows.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/fltk/TMessageBox.h"
#include "view/fltk/TEntryTable.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Native_File_Chooser.H>

#include <algorithm>

// Xlib's None (0L), which FLTK's headers bring in, is a word of the model's.
#undef None

namespace browse = kom::browse;

namespace {

// The marks' column, taken from the name column's width while it is shown.
constexpr int kMarkWidth = 34;

} // namespace

std::size_t TfrmView::TableRows() const
{
    return model_.RowCount() + (comparison_ ? browse::AddedRowsShown(model_, *comparison_) : 0);
}

void TfrmView::CompareWith()
{
    if (!model_.IsOpen())
        return;
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::Compare));
        return;
    }
    const int chosen = ShowBox({title_, browse::CompareChoiceText(),
                                {browse::CompareFolderLabel(), browse::CompareArchiveLabel(), _("Cancel")}, 0, 2},
                               this);
    grd_Entries->take_focus();
    if (chosen != 0 && chosen != 1)
        return;
    Fl_Native_File_Chooser chooser;
    chooser.type(chosen == 0 ? Fl_Native_File_Chooser::BROWSE_DIRECTORY : Fl_Native_File_Chooser::BROWSE_FILE);
    static const std::string folderTitle = _("Compare with a folder");
    static const std::string archiveTitle = _("Compare with an archive");
    chooser.title(chosen == 0 ? folderTitle.c_str() : archiveTitle.c_str());
    if (chooser.show() != 0 || chooser.filename() == nullptr || *chooser.filename() == '\0')
        return;
    std::filesystem::path other = kom::PathFromUtf8(chooser.filename());
    if (!other.has_filename())   // a folder's path as the chooser ends it, with a separator
        other = other.parent_path();
    auto result = std::make_shared<browse::Comparison>();
    cancelled_ = false;
    model_.RunJob([result, path = model_.ArchivePath(), index = model_.Index(), other](
                      const kom::OperationOptions& options) { *result = browse::Compare(path, *index, other, options); },
                  [this, result](const browse::JobEnd& end) {
                      if (end.error) {
                          ShowFailure(end.error);
                          return;
                      }
                      comparison_ = std::make_unique<browse::Comparison>(std::move(*result));
                      model_.SetDiffering(browse::DifferingEntries(*comparison_));
                      ShowComparison();
                  });
    ShowStatus();
}

void TfrmView::ShowComparison()
{
    const bool shown = grd_Entries->col_width(kMarkColumn) > 0;
    if (comparison_ && !shown) {
        grd_Entries->col_width(kMarkColumn, kMarkWidth);
        const int name = TableColumn(browse::Column::Name);
        grd_Entries->col_width(name, std::max(grd_Entries->col_width(name) - kMarkWidth, kMarkWidth));
    } else if (!comparison_ && shown) {
        const int name = TableColumn(browse::Column::Name);
        grd_Entries->col_width(name, grd_Entries->col_width(name) + grd_Entries->col_width(kMarkColumn));
        grd_Entries->col_width(kMarkColumn, 0);
    }
    // The filter's third choice, the differing rows, while there is a comparison.
    const bool offered = cmb_Show->size() > 3;   // its items and the end mark
    if (comparison_ && !offered) {
        const int item = cmb_Show->add("x");
        cmb_Show->replace(item, browse::ShowLabel(browse::Show::DifferingOnly).c_str());
    } else if (!comparison_ && offered) {
        if (cmb_Show->value() == 2)
            cmb_Show->value(0);
        cmb_Show->remove(2);
    }
    ShowModel();
    ShowBar();
}

void TfrmView::EndComparison()
{
    if (!comparison_)
        return;
    comparison_.reset();
    if (model_.ShowChoice() == browse::Show::DifferingOnly)
        model_.SetShow(browse::Show::All);
    model_.SetDiffering({});
    ShowComparison();
}

void TfrmView::UpdateFromComparison()
{
    if (!comparison_ || !model_.IsOpen())
        return;
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::WriteBack));
        return;
    }
    const std::optional<browse::Question> question = browse::UpdateQuestion(*comparison_);
    if (!question || !Ask(*question))
        return;
    std::vector<std::string> rewritten;
    for (const kom::Difference& difference : comparison_->report.differences)
        if (difference.kind != kom::Difference::Kind::Deleted)
            rewritten.push_back(difference.name);
    RunEdit([comparison = *comparison_, path = model_.ArchivePath(), readAs = model_.ReadAs()](
                const kom::OperationOptions& options) { return browse::WriteUpdate(path, comparison, readAs, options).stamp; },
            std::move(rewritten), {});
}
