#include "ui/detail/MeetingHeaderControl.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"
#include "ui/detail/KeyboardFocusRing.h"

#include <QFocusEvent>
#include <QPainter>

namespace corvel {

MeetingHeaderControl::MeetingHeaderControl(bool isActive, const QString& accessibilityLabel, Content content,
                                           QWidget* parent)
    : QAbstractButton(parent)
    , content_(std::move(content)) {
    setCheckable(true);
    setChecked(isActive);
    setAccessibilityLabel(accessibilityLabel);
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    corvelClickableCursor(this);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

MeetingHeaderControl::Content MeetingHeaderControl::symbol(const QString& symbolName) {
    return [symbolName](QPainter& painter, const QRectF& rect, const QColor& color) {
        SymbolImage::paint(painter, rect, symbolName, color);
    };
}

void MeetingHeaderControl::setAccessibilityLabel(const QString& label) {
    setAccessibleName(label);
    setToolTip(label);
}

QColor MeetingHeaderControl::backgroundColor() const {
    using Role = CorvelTheme::Role;
    if (isActive()) {
        return CorvelTheme::color(Role::accent, palette(), 0.12);
    }
    return CorvelTheme::color(hovered_ ? Role::surfaceRaised : Role::toolbarControl, palette());
}

QColor MeetingHeaderControl::borderColor() const {
    using Role = CorvelTheme::Role;
    if (showsFocusRing()) {
        return CorvelTheme::color(Role::accent, palette());
    }
    return isActive() ? CorvelTheme::color(Role::accent, palette(), 0.35)
                      : CorvelTheme::color(Role::border, palette());
}

void MeetingHeaderControl::paintEvent(QPaintEvent*) {
    using Role = CorvelTheme::Role;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    RoundedBox{box, kRadius, backgroundColor(), borderColor(), borderWidth()}.paint(painter);
    if (content_) {
        const QRectF icon(box.center() - QPointF(kIconSide / 2, kIconSide / 2), QSizeF(kIconSide, kIconSide));
        content_(painter, icon, CorvelTheme::color(isActive() ? Role::accent : Role::text, palette()));
    }
}

void MeetingHeaderControl::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MeetingHeaderControl::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MeetingHeaderControl::focusInEvent(QFocusEvent* event) {
    ringShown_ = KeyboardFocusRing::showsFor(event->reason());
    QAbstractButton::focusInEvent(event);
}

} // namespace corvel
