#include "browse/Columns.h"

#include "format/NumberText.h"
#include "platform/Translation.h"

namespace kom::browse {

std::string ColumnTitle(Column column)
{
    switch (column) {
    // TRANSLATORS: the titles of the archive browser's columns.
    case Column::Name: return _("Name");
    case Column::Size: return _("Size");
    // TRANSLATORS: a column title: the entry's size as stored, compressed.
    case Column::Packed: return _("Packed");
    case Column::Ratio: return _("Ratio");
    // TRANSLATORS: a column title: the entry's FileTime, in local time.
    case Column::Time: return _("Modified");
    // TRANSLATORS: a column title: what the check of the entry's data found.
    case Column::Check: return _("Check");
    }
    return {};
}

bool IsNumberColumn(Column column)
{
    return column == Column::Size || column == Column::Packed || column == Column::Ratio;
}

std::int64_t ListedSize(const IndexedEntry& entry)
{
    return ParseDecimal(entry.record.size).value_or(0);
}

} // namespace kom::browse
