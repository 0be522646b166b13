#include "browse/Verdicts.h"

#include "platform/Translation.h"

namespace kom::browse {

std::string VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Unchecked: return {};
    // TRANSLATORS: the check column: the entry's data decodes to its Size and its CheckSum follows.
    case Verdict::Intact: return _("intact");
    // TRANSLATORS: the check column: a warning, the data is intact.
    case Verdict::WindowsName: return _("name Windows cannot hold");
    // TRANSLATORS: the check column; CheckSum is the name of the table's attribute and stays as it is.
    case Verdict::CheckSumBroken: return _("CheckSum does not follow");
    // TRANSLATORS: the check column: the entry's data does not decode.
    case Verdict::Damaged: return _("data damaged");
    // TRANSLATORS: the check column: the archive ends before the entry's data.
    case Verdict::CutOff: return _("cut off");
    }
    return {};
}

bool IsDamage(Verdict verdict)
{
    return verdict == Verdict::CheckSumBroken || verdict == Verdict::Damaged || verdict == Verdict::CutOff;
}

} // namespace kom::browse
