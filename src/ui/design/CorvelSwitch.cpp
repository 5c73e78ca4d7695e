#include "ui/design/CorvelSwitch.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// Room around the track, inside the hit area.
constexpr int kMargin = 2;
constexpr qreal kKnobInset = 2;
constexpr qreal kDisabledOpacity = 0.45;

} // namespace

CorvelSwitch::CorvelSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    corvelClickableCursor(this);
    // A switch that is on is filled with the ring's colour: its ring goes around it, where it shows. The
    // box clamps the radius to the capsule's.
    KeyboardFocusRing::attach(this, kTrackHeight, KeyboardFocusRing::Placement::outside);
}

QSize CorvelSwitch::sizeHint() const {
    return {kTrackWidth + 2 * kMargin, kTrackHeight + 2 * kMargin};
}

QColor CorvelSwitch::trackColor() const {
    return CorvelTheme::color(isChecked() ? Role::accent : Role::inputBorder, palette());
}

bool CorvelSwitch::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void CorvelSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(kDisabledOpacity);
    }
    const QRectF track(kMargin, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? trackColor().darker(110) : trackColor());
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 2 * kKnobInset;
    const qreal x = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
}

} // namespace corvel
