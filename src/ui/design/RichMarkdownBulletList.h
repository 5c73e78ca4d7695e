#pragma once

#include "ui/design/RichMarkdownListRows.h"

#include <QStringList>

namespace corvel {

// An answer's bullet list: a semibold bullet sign in the secondary colour before each row. Main thread.
class RichMarkdownBulletList : public RichMarkdownListRows {
    Q_OBJECT

public:
    explicit RichMarkdownBulletList(RichMarkdownPresentationStyle style, QWidget* parent = nullptr)
        : RichMarkdownListRows(style, parent) {}

    void setItems(const QStringList& items);
};

} // namespace corvel
