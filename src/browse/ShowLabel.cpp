#include "browse/BrowseModel.h"

#include "platform/Translation.h"

namespace kom::browse {

std::string ShowLabel(Show show)
{
    switch (show) {
    // TRANSLATORS: the choice beside the archive browser's filter field.
    case Show::All: return _("All entries");
    case Show::DamagedOnly: return _("Damaged only");
    case Show::DifferingOnly: return _("Differing only");
    }
    return {};
}

} // namespace kom::browse
