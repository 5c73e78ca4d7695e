/*
 * Measures and paints one chip of the prompt strip. `sizeHint` and `paintEvent` each lay out
 * inset, icon, gap and title from the same constants, so a change to one has to be made in the
 * other. The setters store state and ask for a repaint only when the drawing would differ.
 */
#include "ui/assistant/AssistantSkillPill.h"

#include "ui/assistant/AssistantSkillColors.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvel {

namespace {

constexpr int kIcon = 14;
constexpr int kSpacing = 5;
constexpr int kManagementSpace = 14;
constexpr qreal kRadius = 8;

QFont titleFont() {
    return textRoleFont(CorvelTextRole::badge);
}

} // namespace

AssistantSkillPill::AssistantSkillPill(const QString& systemImage, const QString& title,
                                       std::optional<AssistantSkillColor> tint, bool reservesManagementSpace,
                                       QWidget* parent)
    : QAbstractButton(parent)
    , systemImage_(systemImage)
    , title_(title)
    , tint_(tint)
    , reservesManagementSpace_(reservesManagementSpace) {
    setObjectName(QStringLiteral("AssistantSkillPill"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chip's tint is faint, so the ring shows on its edge; the strip that scrolls the chips has no
    // room above and below them for a ring outside.
    KeyboardFocusRing::attach(this, kRadius);
}

void AssistantSkillPill::setShowsSpinner(bool showsSpinner) {
    if (showsSpinner_ != showsSpinner) {
        showsSpinner_ = showsSpinner;
        update();
    }
}

void AssistantSkillPill::setDimmed(bool dimmed) {
    if (dimmed_ != dimmed) {
        dimmed_ = dimmed;
        update();
    }
}

// The angle is kept even while no spinner shows, so one that appears later starts at the last
// angle set; only a visible spinner costs a repaint.
void AssistantSkillPill::setSpinnerAngle(int degrees) {
    if (spinnerAngle_ != degrees) {
        spinnerAngle_ = degrees;
        if (showsSpinner_) {
            update();
        }
    }
}

int AssistantSkillPill::spinnerAngle(const QDateTime& now, bool reduceMotion) {
    if (reduceMotion) {
        return 0;
    }
    qint64 milliseconds = now.toMSecsSinceEpoch() % 1000;
    // The remainder takes the sign of the dividend, so an instant before 1970 gives a negative
    // value: -250 becomes 750.
    if (milliseconds < 0) {
        milliseconds += 1000;
    }
    // The nearest step, so a tick that lands a hair early still moves the gap on.
    const qint64 step = ((milliseconds * kSpinnerStepsPerTurn + 500) / 1000) % kSpinnerStepsPerTurn;
    // At 240 ms the step is (2880 + 500) / 1000 = 3, or 90 degrees. At 960 ms it is 12, which the
    // modulo wraps to 0. The step count must divide 360 evenly for the integer division to be
    // exact.
    return static_cast<int>(step) * (360 / kSpinnerStepsPerTurn);
}

int AssistantSkillPill::titleWidth() const {
    if (title_.isEmpty()) {
        return 0;
    }
    // Caps the width at the limit `shownTitle` elides to, so the measured slot and the drawn text
    // agree.
    return std::min(QFontMetrics(titleFont()).horizontalAdvance(title_), kMaximumTitleWidth);
}

QString AssistantSkillPill::shownTitle() const {
    return QFontMetrics(titleFont()).elidedText(title_, Qt::ElideRight, kMaximumTitleWidth);
}

QSize AssistantSkillPill::sizeHint() const {
    // Without a title the width is 14 + 2 * 6 = 26, equal to the height. A 40 px title gives 14 +
    // 5 + 40 + 2 * 9 = 77, or 96 with the management space.
    const int inset = title_.isEmpty() ? 6 : 9;
    int width = kIcon;
    if (!title_.isEmpty()) {
        width += kSpacing + titleWidth();
    }
    if (reservesManagementSpace_) {
        width += kSpacing + kManagementSpace;
    }
    return {width + 2 * inset, kHeight};
}

bool AssistantSkillPill::hitButton(const QPoint& position) const {
    // The whole rectangle takes clicks, including the corners outside the rounded fill.
    return rect().contains(position);
}

void AssistantSkillPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setOpacity(0.7);
    }
    const QPalette& colors = palette();
    const QColor tint = tint_ ? AssistantSkillColors::color(*tint_, colors)
                              : CorvelTheme::color(CorvelTheme::Role::textMuted, colors);
    const bool muted = isMuted();
    QColor fill = muted ? CorvelTheme::color(CorvelTheme::Role::muted, colors) : tint;
    // The muted fill halves whatever alpha the theme role already has, while a tint is set to a
    // fixed 12 %.
    fill.setAlphaF(muted ? 0.5F * fill.alphaF() : 0.12F);
    QColor border = muted ? CorvelTheme::color(CorvelTheme::Role::border, colors) : tint;
    if (!muted) {
        border.setAlphaF(0.28F);
    }
    // Half a pixel in on each side, so the 1 px outline, which is centred on its path, stays
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, kRadius, kRadius);

    const int inset = title_.isEmpty() ? 6 : 9;
    const QRectF icon(inset, (kHeight - kIcon) / 2.0, kIcon, kIcon);
    const QColor iconColor = muted ? CorvelTheme::color(CorvelTheme::Role::textMuted, colors) : tint;
    if (showsSpinner_) {
        // A three-quarter ring whose gap turns with the strip's steps (Qt's arcs run anticlockwise).
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(iconColor, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree from three o'clock, so 90 is the top and a
        // negative span runs clockwise. At angle 0 the ring goes from twelve round to nine
        // o'clock; at 30 it starts at one o'clock.
        painter.drawArc(icon.adjusted(2, 2, -2, -2), (90 - spinnerAngle_) * 16, -270 * 16);
    } else if (!systemImage_.isEmpty()) {
        SymbolImage::paint(painter, icon.adjusted(1, 1, -1, -1), systemImage_, iconColor);
    }
    if (!title_.isEmpty()) {
        painter.setFont(titleFont());
        painter.setPen(
            CorvelTheme::color(muted ? CorvelTheme::Role::textMuted : CorvelTheme::Role::text, colors));
        // Starts one gap after the icon, at 9 + 14 + 5 = 28, as `sizeHint` counted it.
        const QRectF text(icon.right() + kSpacing, 0, titleWidth(), kHeight);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    }
}

} // namespace corvel
