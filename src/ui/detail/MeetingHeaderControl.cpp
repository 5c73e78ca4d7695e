/*
 * Paints a square checkable icon button whose colours follow two easings, one for the pointer and
 * one for the checked state. Enter and leave events switch the hover easing, and a change of the
 * checked state reaches the active easing through the toggled signal. Painting reads both current
 * values afresh, so the fill, edge and icon colours are computed at each paint and not stored.
 */
#include "ui/detail/MeetingHeaderControl.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/ControlColourEasing.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QFocusEvent>
#include <QPainter>

namespace corvel {

MeetingHeaderControl::MeetingHeaderControl(bool isActive, const QString& accessibilityLabel, Content content,
                                           QWidget* parent)
    : QAbstractButton(parent)
    , content_(std::move(content))
    , hover_(new ControlColourEasing(this, kHoverMs))
    , active_(new ControlColourEasing(this, kActiveMs)) {
    setCheckable(true);
    setChecked(isActive);
    // The toggled connection is made further down, so the first state has to be handed to the
    // easing here; otherwise a control created active would paint as inactive.
    active_->setOn(isActive);
    setAccessibilityLabel(accessibilityLabel);
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    corvelClickableCursor(this);
    // A click does not change the checked state, since nextCheckState() is empty; this runs when
    // setActive() or setChecked() really changes it.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        active_->setOn(checked);
        update();
    });
}

void MeetingHeaderControl::setMotion(const DesktopReduceMotion* motion) {
    hover_->setMotion(motion);
    active_->setMotion(motion);
}

bool MeetingHeaderControl::isEasing() const {
    return hover_->isEasing() || active_->isEasing();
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
    // Hover is mixed first and its result is the start of the active mix, so both easings can run
    // at once.
    const QColor resting =
        ControlColourEasing::mix(CorvelTheme::color(Role::toolbarControl, palette()),
                                 CorvelTheme::color(Role::surfaceRaised, palette()), hover_->value());
    return ControlColourEasing::mix(resting, CorvelTheme::color(Role::accent, palette(), 0.12),
                                    active_->value());
}

QColor MeetingHeaderControl::borderColor() const {
    using Role = CorvelTheme::Role;
    if (showsFocusRing()) {
        return CorvelTheme::color(Role::accent, palette());
    }
    return ControlColourEasing::mix(CorvelTheme::color(Role::border, palette()),
                                    CorvelTheme::color(Role::accent, palette(), 0.35), active_->value());
}

void MeetingHeaderControl::paintEvent(QPaintEvent*) {
    using Role = CorvelTheme::Role;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    RoundedBox{box, kRadius, backgroundColor(), borderColor(), borderWidth()}.paint(painter);
    if (content_) {
        // With a side of 32 the centre is (16, 16); taking off 8 each way gives the icon the
        // square from (8, 8) to (24, 24).
        const QRectF icon(box.center() - QPointF(kIconSide / 2, kIconSide / 2), QSizeF(kIconSide, kIconSide));
        content_(painter, icon,
                 ControlColourEasing::mix(CorvelTheme::color(Role::text, palette()),
                                          CorvelTheme::color(Role::accent, palette()), active_->value()));
    }
}

void MeetingHeaderControl::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    hover_->setOn(true);
    update();
    QAbstractButton::enterEvent(event);
}

void MeetingHeaderControl::leaveEvent(QEvent* event) {
    hovered_ = false;
    hover_->setOn(false);
    update();
    QAbstractButton::leaveEvent(event);
}

void MeetingHeaderControl::focusInEvent(QFocusEvent* event) {
    // The reason is kept from the moment focus arrives; losing focus needs no handler because
    // showsFocusRing() also asks hasFocus().
    ringShown_ = KeyboardFocusRing::showsFor(event->reason());
    QAbstractButton::focusInEvent(event);
}

} // namespace corvel
