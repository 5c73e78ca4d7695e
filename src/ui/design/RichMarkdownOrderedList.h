#pragma once

#include "ui/design/RichMarkdownListRows.h"

#include <QStringList>

namespace corvel {

// An answer's numbered list, numbered 1., 2., ... whatever numbers the source used; numbers end at a
// common edge at least 20 wide. Main thread.
class RichMarkdownOrderedList : public RichMarkdownListRows {
    Q_OBJECT

public:
    explicit RichMarkdownOrderedList(RichMarkdownPresentationStyle style, QWidget* parent = nullptr)
        : RichMarkdownListRows(style, parent) {}

    void setItems(const QStringList& items);
};

} // namespace corvel
