#include "ui/design/RichMarkdownBulletList.h"

namespace corvel {

void RichMarkdownBulletList::setItems(const QStringList& items) {
    QList<Row> rows;
    rows.reserve(items.size());
    for (const QString& item : items) {
        // The bullet key has no table entry; its fallback, the sign itself, shows.
        rows.append({QStringLiteral("\u2022"), false, false, item});
    }
    setRows(rows);
}

} // namespace corvel
