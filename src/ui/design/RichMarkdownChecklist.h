#pragma once

#include "assistant/SummaryChecklistItem.h"
#include "ui/design/RichMarkdownListRows.h"

#include <QList>

namespace corvel {

// An answer's checklist, read-only: a checked box in the accent colour or an empty box in the
// secondary colour before each row. Main thread.
class RichMarkdownChecklist : public RichMarkdownListRows {
    Q_OBJECT

public:
    explicit RichMarkdownChecklist(RichMarkdownPresentationStyle style, QWidget* parent = nullptr)
        : RichMarkdownListRows(style, parent) {}

    void setItems(const QList<SummaryChecklistItem>& items);
};

} // namespace corvel
