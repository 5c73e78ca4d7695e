/*
 * Builds a header row entirely in its constructor: a muted title, a stretch, then the action if
 * one was passed.
 */
#include "ui/design/CorvelSectionLabel.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvel {

CorvelSectionLabel::CorvelSectionLabel(const QString& title, QWidget* action, QWidget* parent)
    : QWidget(parent)
    , title_(new QLabel(title, this))
    , action_(action) {
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textRoleFont(CorvelTextRole::badge));
    ThemeColorBinding::bind(title_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(title_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // Adding the action to the layout also reparents it to this row, which is how the row comes to
    // own it.
    if (action_ != nullptr) {
        layout->addWidget(action_, 0, Qt::AlignVCenter);
    }
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

} // namespace corvel
