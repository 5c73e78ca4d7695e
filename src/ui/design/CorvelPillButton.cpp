/*
 * Draws a capsule button whose colours are blended at paint time from two eased progress values.
 * Press, release, enter and leave each update the state and then call followState, which sets the
 * targets of both values. The fill follows the active value (hovered or pressed), a secondary
 * pill's border follows the hover value, and the press animation supplies the scale. Disabled
 * colours are chosen first and ignore the progress.
 */
#include "ui/design/CorvelPillButton.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/EasedProgress.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/PressAnimation.h"
#include "ui/design/RoundedBox.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvel {

namespace {

constexpr int kPadding = 18;
constexpr int kMinimumHeight = 46;
constexpr qreal kPressedScale = 0.985;
constexpr int kPressMs = 140;
constexpr int kHoverMs = 140;

// Blends each channel, alpha included, in a straight line: from 0.2 to 0.6 at 0.25 gives 0.3. An
// amount at or beyond an end returns that end's colour unchanged.
QColor mix(const QColor& from, const QColor& to, qreal amount) {
    if (amount <= 0) {
        return from;
    }
    if (amount >= 1) {
        return to;
    }
    const auto channel = [amount](float a, float b) { return a + (b - a) * static_cast<float>(amount); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

} // namespace

CorvelPillButton::CorvelPillButton(const QString& text, Variant variant, QWidget* parent)
    : QAbstractButton(parent)
    , variant_(variant)
    , press_(new PressAnimation(this, kPressedScale, kPressMs))
    , hover_(new EasedProgress(this, kHoverMs))
    , active_(new EasedProgress(this, kHoverMs)) {
    setText(text);
    setFont(textRoleFont(CorvelTextRole::largeControl));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // The animation is the connection's context object, so the lambda cannot run once press_ has
    // been destroyed.
    connect(this, &QAbstractButton::pressed, press_, [this] {
        press_->setPressed(true);
        followState();
    });
    connect(this, &QAbstractButton::released, press_, [this] {
        press_->setPressed(false);
        followState();
    });
    corvelClickableCursor(this);
    // The ring follows the capsule: the box clamps any larger radius to half the height. A primary
    // pill's fill is the ring's colour: its ring goes around it, where it shows.
    KeyboardFocusRing::attach(this, kMinimumHeight,
                              variant_ == Variant::primary ? KeyboardFocusRing::Placement::outside
                                                           : KeyboardFocusRing::Placement::inside);
}

QColor CorvelPillButton::fillColor() const {
    using Role = CorvelTheme::Role;
    if (!isEnabled()) {
        return CorvelTheme::color(Role::muted, palette());
    }
    if (variant_ == Variant::primary) {
        return mix(CorvelTheme::color(Role::accent, palette()),
                   CorvelTheme::color(Role::accentPressed, palette()), active_->value());
    }
    return mix(CorvelTheme::color(Role::toolbarControl, palette()),
               CorvelTheme::color(Role::toolbarControlHover, palette()), active_->value());
}

QColor CorvelPillButton::borderColor() const {
    using Role = CorvelTheme::Role;
    if (!isEnabled()) {
        return CorvelTheme::color(Role::border, palette());
    }
    // Uses the same blend as the primary fill, so the outline stays indistinguishable from the
    // fill throughout the move.
    if (variant_ == Variant::primary) {
        return mix(CorvelTheme::color(Role::accent, palette()),
                   CorvelTheme::color(Role::accentPressed, palette()), active_->value());
    }
    // Pressing alone (a key press) keeps the resting border.
    return mix(CorvelTheme::color(Role::inputBorder, palette()),
               CorvelTheme::color(Role::textMuted, palette(), 0.55), hover_->value());
}

QColor CorvelPillButton::labelColor() const {
    using Role = CorvelTheme::Role;
    if (!isEnabled()) {
        return CorvelTheme::color(Role::textMuted, palette());
    }
    return CorvelTheme::color(variant_ == Variant::primary ? Role::accentForeground : Role::text, palette());
}

qreal CorvelPillButton::pressScale() const {
    return press_->scale();
}

QVariantAnimation* CorvelPillButton::hoverAnimation() {
    return hover_->animation();
}

QVariantAnimation* CorvelPillButton::activeAnimation() {
    return active_->animation();
}

// Must run after hovering_ or the down state has changed, since it reads both. Releasing while the
// pointer is still over the pill leaves the active value on; a key press without hover turns on
// the active value alone.
void CorvelPillButton::followState() {
    hover_->setOn(hovering_);
    active_->setOn(isActive());
}

QSize CorvelPillButton::sizeHint() const {
    // Rounding up keeps paintEvent from eliding at the hinted width: an advance of 100.3 gives 101
    // + 36 = 137, which leaves 101 for the label.
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2 * kPadding,
            kMinimumHeight};
}

QSize CorvelPillButton::minimumSizeHint() const {
    // Leaves the text out, so a layout may squeeze the pill to 36 wide; the label is then elided.
    return {2 * kPadding, kMinimumHeight};
}

void CorvelPillButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    followState();
    QAbstractButton::enterEvent(event);
}

void CorvelPillButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    followState();
    QAbstractButton::leaveEvent(event);
}

// Limits clicks to the capsule, so the corners of the bounding box do not react. The test uses the
// unscaled box: the clickable area does not shrink with the pressed drawing.
bool CorvelPillButton::hitButton(const QPoint& position) const {
    const QRectF box = rect();
    const qreal radius = RoundedBox::capsuleRadius(box);
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    // Tests the centre of the pixel rather than its top left corner, so that opposite edges are
    // treated alike.
    return capsule.contains(QPointF(position) + QPointF(0.5, 0.5));
}

void CorvelPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    scaleAboutCentre(painter, box, press_->scale());
    RoundedBox{box, RoundedBox::capsuleRadius(box), fillColor(), borderColor(), 1}.paint(painter);
    const QRectF label = box.adjusted(kPadding, 0, -kPadding, 0);
    // The label is drawn under the same scale as the capsule, but elided to the unscaled width, so
    // the cut does not shift during a press.
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));
}

} // namespace corvel
