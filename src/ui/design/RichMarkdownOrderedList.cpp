#include "ui/design/RichMarkdownOrderedList.h"

namespace corvel {

void RichMarkdownOrderedList::setItems(const QStringList& items) {
    QList<Row> rows;
    rows.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The "%lld." key has no table entry; its fallback shows.
        rows.append({QString::number(i + 1) + QLatin1Char('.'), false, false, items[i]});
    }
    setRows(rows);
}

} // namespace corvel
