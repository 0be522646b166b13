#include "browse/EditBar.h"

#include "browse/Keys.h"
#include "platform/Translation.h"

namespace kom::browse {

BarState BarOf(const PendingEdits& edits)
{
    BarState bar{edits.BarText(), {}};
    if (bar.text.empty())
        return bar;
    if (edits.ArchiveChangedOutside()) {
        bar.buttons.push_back(BarButton::Reopen);
        if (edits.ChangedCount() > 0)
            bar.buttons.push_back(BarButton::SaveElsewhere);
    } else {
        bar.buttons = {BarButton::WriteBack, BarButton::Discard};
    }
    return bar;
}

std::string BarButtonLabel(BarButton button)
{
    switch (button) {
    case BarButton::WriteBack: return WriteBackLabel() + " (" + ActionKeyText(Action::WriteBack) + ")";
    case BarButton::Discard: return DiscardLabel();
    case BarButton::Reopen: return ReopenLabel();
    // TRANSLATORS: the browser's bar: copies the saved files into a folder the user chooses.
    case BarButton::SaveElsewhere: return _("Save the files elsewhere…");
    }
    return {};
}

} // namespace kom::browse
