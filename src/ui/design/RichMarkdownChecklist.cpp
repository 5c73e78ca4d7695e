/*
 * Turns checklist items into rows with no sign text but a box, ticked as the item says.
 */
#include "ui/design/RichMarkdownChecklist.h"

namespace corvel {

void RichMarkdownChecklist::setItems(const QList<SummaryChecklistItem>& items) {
    QList<Row> rows;
    rows.reserve(items.size());
    for (const SummaryChecklistItem& item : items) {
        rows.append({QString(), true, item.isChecked, item.text});
    }
    setRows(rows);
}

} // namespace corvel
