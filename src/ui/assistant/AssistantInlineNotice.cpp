/*
 * Lays out a symbol and a wrapping label in one row, both made with the same colour role. The
 * label itself stores the message, so setText() and text() go straight to it and there is no
 * second copy to keep in step.
 */
#include "ui/assistant/AssistantInlineNotice.h"

#include "ui/assistant/AssistantToneLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"

#include <QHBoxLayout>

namespace corvel {

namespace {

constexpr int kTextSize = 11;

} // namespace

AssistantInlineNotice::AssistantInlineNotice(const QString& systemImage, CorvelTheme::Role role,
                                             QWidget* parent)
    : QWidget(parent)
    , symbol_(new CorvelSymbolView(systemImage, kTextSize, role, this))
    , label_(new AssistantToneLabel(QString(), role, textRoleFont(CorvelTextRole::footnote), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The symbol stands by the first line of a message that wraps.
    layout->addWidget(symbol_, 0, Qt::AlignTop);
    label_->setWordWrap(true);
    // Markup in a message, such as <b>, is shown as typed and not interpreted.
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_, 1);
}

void AssistantInlineNotice::setText(const QString& text) {
    label_->setText(text);
}

QString AssistantInlineNotice::text() const {
    return label_->text();
}

} // namespace corvel
