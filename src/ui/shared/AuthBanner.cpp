/*
 * Shows a message on a rounded box coloured by its tone. The label holds the text, and colors()
 * gives a pair of theme roles for the tone: setTone binds the text role to the label, while the
 * background role is resolved from the palette at each paint.
 */
#include "ui/shared/AuthBanner.h"

#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

AuthBanner::AuthBanner(const QString& text, Tone tone, QWidget* parent)
    : QWidget(parent)
    , tone_(tone)
    , label_(new QLabel(text, this)) {
    // Markup in a message is shown as typed instead of being read as rich text.
    label_->setTextFormat(Qt::PlainText);
    // Before the wrap: a policy set afterwards would drop the height-for-width the wrap turns on, and
    // the box would keep the height of the label's narrow preferred width.
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setFont(textRoleFont(CorvelTextRole::meta));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->addWidget(label_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Needed although tone_ is already initialised: this is what binds the label's colour.
    setTone(tone);
    CorvelAccessibility::makeSingleElement(this, QAccessible::StaticText);
    setAccessibleName(text);
}

AuthBanner::Colors AuthBanner::colors(Tone tone) {
    using Role = CorvelTheme::Role;
    switch (tone) {
    case Tone::error:
        return {Role::error, Role::errorSurface};
    case Tone::warning:
        return {Role::warning, Role::warningSurface};
    case Tone::info:
        break;
    }
    // info breaks out of the switch to use this return, which also covers a value outside the
    // enum.
    return {Role::text, Role::muted};
}

QString AuthBanner::text() const {
    return label_->text();
}

void AuthBanner::setText(const QString& text) {
    label_->setText(text);
    // The banner is exposed as one element with its own name, so the name must be kept equal to
    // the label's text by hand.
    setAccessibleName(text);
}

void AuthBanner::setTone(Tone tone) {
    tone_ = tone;
    ThemeColorBinding::bind(label_, {{QPalette::WindowText, colors(tone).text}});
    update();
}

void AuthBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = CorvelTheme::color(colors(tone_).background, palette());
    RoundedBox{QRectF(rect()), kCornerRadius, fill, Qt::transparent, 0}.paint(painter);
}

} // namespace corvel
