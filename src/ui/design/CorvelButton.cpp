/*
 * Draws a button entirely by hand: box, optional leading icon, label and optional trailing symbol,
 * centred together as one group. Colours are worked out at paint time from the variant, the
 * enabled and pressed state and the palette, so no colour is stored. The width helpers for the two
 * icons feed both the size hint and the painting, which keeps the room asked for in step with the
 * room used. Setters that change a measurement update the geometry as well as repainting.
 */
#include "ui/design/CorvelButton.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/PressAnimation.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

constexpr qreal kRadius = 8;
constexpr qreal kPressedScale = 0.98;
constexpr int kPressMs = 160;
constexpr qreal kTrailingSpacing = 4;
constexpr qreal kLeadingSpacing = 7;

// A filled button's fill is the ring's colour: its ring goes around it, where it shows.
KeyboardFocusRing::Placement ringPlacement(CorvelButtonVariant variant) {
    const bool filled = variant == CorvelButtonVariant::primary || variant == CorvelButtonVariant::danger;
    return filled ? KeyboardFocusRing::Placement::outside : KeyboardFocusRing::Placement::inside;
}

void paintLeadingIcon(QPainter& painter, const QRectF& rect, const CorvelButton::LeadingIcon& icon,
                      const QColor& color) {
    // An empty variant matches neither branch and draws nothing.
    if (const QString* symbol = std::get_if<QString>(&icon); symbol != nullptr) {
        SymbolImage::paint(painter, rect, *symbol, color);
    } else if (const CorvelProductIconName* name = std::get_if<CorvelProductIconName>(&icon);
               name != nullptr) {
        CorvelProductIcon::paint(painter, rect, *name, color);
    }
}

} // namespace

CorvelButton::CorvelButton(const QString& text, CorvelButtonVariant variant, bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , variant_(variant)
    , compact_(compact)
    , press_(new PressAnimation(this, kPressedScale, kPressMs)) {
    setText(text);
    setFont(textRoleFont(compact_ ? CorvelTextRole::compactControl : CorvelTextRole::control));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Driven by the button's own signals, so pressing with the space bar shrinks it just as the
    // mouse does.
    connect(this, &QAbstractButton::pressed, press_, [this] { press_->setPressed(true); });
    connect(this, &QAbstractButton::released, press_, [this] { press_->setPressed(false); });
    corvelClickableCursor(this);
    KeyboardFocusRing::attach(this, kRadius, ringPlacement(variant_));
}

void CorvelButton::setVariant(CorvelButtonVariant variant) {
    variant_ = variant;
    // Attached again because the placement depends on the variant: changing from primary to ghost
    // asks for an inside ring instead of an outside one.
    KeyboardFocusRing::attach(this, kRadius, ringPlacement(variant_));
    update();
}

void CorvelButton::setCompact(bool compact) {
    compact_ = compact;
    // The font, padding and minimum height all depend on compactness, hence the geometry update
    // below.
    setFont(textRoleFont(compact_ ? CorvelTextRole::compactControl : CorvelTextRole::control));
    updateGeometry();
    update();
}

QColor CorvelButton::fillColor() const {
    using Role = CorvelTheme::Role;
    const QPalette& colors = palette();
    // Tested before the pressed state, so a disabled button never shows a pressed fill. Ghost
    // stays transparent; the other variants share the muted fill.
    if (!isEnabled()) {
        return variant_ == CorvelButtonVariant::ghost ? QColor(Qt::transparent)
                                                      : CorvelTheme::color(Role::muted, colors);
    }
    const bool pressed = isDown();
    switch (variant_) {
    case CorvelButtonVariant::primary:
        return CorvelTheme::color(pressed ? Role::accentPressed : Role::accent, colors);
    case CorvelButtonVariant::secondary:
        return CorvelTheme::color(pressed ? Role::toolbarControlHover : Role::toolbarControl, colors);
    case CorvelButtonVariant::ghost:
        return pressed ? CorvelTheme::color(Role::toolbarControlHover, colors) : QColor(Qt::transparent);
    case CorvelButtonVariant::danger:
        // Pressed danger reuses the error role with a factor of 0.82 rather than a pressed role of
        // its own.
        return CorvelTheme::color(Role::error, colors, pressed ? 0.82 : 1.0);
    }
    return Qt::transparent;
}

QColor CorvelButton::borderColor() const {
    using Role = CorvelTheme::Role;
    const QPalette& colors = palette();
    // Comes before the disabled test, so a ghost button has no border even when disabled.
    if (variant_ == CorvelButtonVariant::ghost) {
        return Qt::transparent;
    }
    if (!isEnabled()) {
        return CorvelTheme::color(Role::border, colors);
    }
    switch (variant_) {
    case CorvelButtonVariant::primary:
        return CorvelTheme::color(Role::accent, colors);
    case CorvelButtonVariant::danger:
        return CorvelTheme::color(Role::error, colors);
    // Reached by secondary alone, as ghost has already returned.
    default:
        return CorvelTheme::color(Role::border, colors);
    }
}

// Also the colour of both icons, so they dim with the label when the button is disabled.
QColor CorvelButton::labelColor() const {
    using Role = CorvelTheme::Role;
    if (!isEnabled()) {
        return CorvelTheme::color(Role::textMuted, palette());
    }
    switch (variant_) {
    case CorvelButtonVariant::primary:
        return CorvelTheme::color(Role::accentForeground, palette());
    case CorvelButtonVariant::danger:
        return CorvelTheme::color(Role::errorForeground, palette());
    default:
        return CorvelTheme::color(Role::text, palette());
    }
}

void CorvelButton::setTrailingSymbol(const QString& symbolName) {
    trailingSymbol_ = symbolName;
    updateGeometry();
    update();
}

qreal CorvelButton::trailingWidth() const {
    // The gap is included: a font height of 15 gives 4 + 12 = 16. Zero means no symbol, and
    // painting relies on that.
    return trailingSymbol_.isEmpty() ? 0 : kTrailingSpacing + fontMetrics().height() * 0.8;
}

void CorvelButton::setLeadingSymbol(const QString& symbolName, qreal side) {
    setLeading(symbolName, side);
}

void CorvelButton::setLeadingProductIcon(CorvelProductIconName name, qreal side) {
    setLeading(name, side);
}

void CorvelButton::clearLeadingIcon() {
    setLeading(std::monostate{}, 0);
}

void CorvelButton::setLeading(LeadingIcon icon, qreal side) {
    // The side is compared too, so the same icon at a new size still takes effect. Clearing a
    // button that never had an icon stops here, since the defaults are an empty variant and side
    // 0.
    if (icon == leading_ && side == leadingSide_) {
        return;
    }
    leading_ = std::move(icon);
    leadingSide_ = side;
    updateGeometry();
    update();
}

qreal CorvelButton::leadingWidth() const {
    // An icon of side 16 takes 16 + 7 = 23; without an icon the gap goes too, leaving the label
    // centred alone.
    return hasLeadingIcon() ? leadingSide_ + kLeadingSpacing : 0;
}

qreal CorvelButton::pressScale() const {
    return press_->scale();
}

QSize CorvelButton::sizeHint() const {
    // Summed as fractions and rounded up once. A regular button with a 50.3-wide label and no
    // icons asks for 51 + 2 * 12 = 75.
    const int textWidth = static_cast<int>(
        std::ceil(QFontMetricsF(font()).horizontalAdvance(text()) + trailingWidth() + leadingWidth()));
    // At least 32 high, or 28 when compact, but taller if the font needs it.
    return {textWidth + 2 * padding(), qMax(minimumHeight(), fontMetrics().height())};
}

QSize CorvelButton::minimumSizeHint() const {
    // Leaves no room for the label, which can be elided away; the padding and leading icon are
    // kept.
    return {2 * padding() + static_cast<int>(std::ceil(leadingWidth())), minimumHeight()};
}

bool CorvelButton::hitButton(const QPoint& position) const {
    // The whole rectangle takes clicks, including the corners outside the rounded fill, and it
    // does not shrink with the press animation.
    return rect().contains(position);
}

void CorvelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Scales the painter, not the widget: everything drawn after this shrinks together while the
    // layout around the button stays put.
    scaleAboutCentre(painter, box, press_->scale());
    RoundedBox{box, kRadius, fillColor(), borderColor(), 1}.paint(painter);
    const QRectF available = box.adjusted(padding(), 0, -padding(), 0);
    const qreal trailing = trailingWidth();
    const qreal leading = leadingWidth();
    // Measured in fractions: whole-pixel widths round down and would cut a label that fits.
    const QFontMetricsF metrics(font());
    // Only the label gives way when space is short; both icons keep their full width.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, available.width() - trailing - leading);
    const qreal contentWidth = leading + metrics.horizontalAdvance(shown) + trailing;
    // Regular button 100 wide, leading width 23, label 30: the available area starts at 12 and is
    // 76 wide, the content is 53, so the icon starts at 12 + 11.5 = 23.5 and the label at 46.5.
    const qreal contentLeft = available.x() + (available.width() - contentWidth) / 2;
    const QRectF label(contentLeft + leading, available.y(), contentWidth - trailing - leading,
                       available.height());
    if (leading > 0) {
        paintLeadingIcon(painter,
                         QRectF(contentLeft, box.center().y() - leadingSide_ / 2, leadingSide_, leadingSide_),
                         leading_, labelColor());
    }
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);
    if (trailing > 0) {
        // Takes the gap back out, leaving the symbol's side at 0.8 of the font height.
        const qreal side = trailing - kTrailingSpacing;
        SymbolImage::paint(painter,
                           QRectF(label.right() + kTrailingSpacing, box.center().y() - side / 2, side, side),
                           trailingSymbol_, labelColor());
    }
}

} // namespace corvel
