/*
 * Paints one tab title with an optional badge and eases its colours as hover and selection change.
 * Selection is the button's checked state, and every change of it passes through the toggled
 * handler, which starts the easing and updates the accessible state. The badge affects both the
 * width hint and the painted content, so a new badge asks for a new layout as well as a repaint.
 */
#include "ui/detail/MeetingDetailTabSegment.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/ControlColourEasing.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/RoundedBox.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace corvel {

namespace {

// The font switches at once with the checked state, while the title's colour eases.
QFont segmentFont(bool selected) {
    return textRoleFont(selected ? CorvelTextRole::name : CorvelTextRole::meta);
}

} // namespace

MeetingDetailTabSegment::MeetingDetailTabSegment(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , spinner_(new QVariantAnimation(this))
    , hover_(new ControlColourEasing(this, kHoverMs))
    , selection_(new ControlColourEasing(this, kSelectionMs)) {
    setText(title);
    setToolTip(title);
    // Clicks leave the checked state alone because nextCheckState() is empty; it changes through
    // setChecked() or an assistive toggle.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    corvelClickableCursor(this);
    spinner_->setStartValue(0.0);
    spinner_->setEndValue(360.0);
    spinner_->setDuration(1000);
    // Turns once a second without end, so setIndicator() has to stop it when the badge is no
    // longer a spinner.
    spinner_->setLoopCount(-1);
    connect(spinner_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    CorvelAccessibility::makeTab(this);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        selection_->setOn(checked);
        CorvelAccessibility::setSelected(this, checked);
        update();
    });
}

void MeetingDetailTabSegment::setMotion(const DesktopReduceMotion* motion) {
    hover_->setMotion(motion);
    selection_->setMotion(motion);
}

bool MeetingDetailTabSegment::isEasing() const {
    return hover_->isEasing() || selection_->isEasing();
}

QColor MeetingDetailTabSegment::titleColor() const {
    using Role = CorvelTheme::Role;
    return ControlColourEasing::mix(CorvelTheme::color(Role::textMuted, palette()),
                                    CorvelTheme::color(Role::text, palette()), selection_->value());
}

void MeetingDetailTabSegment::setIndicator(std::optional<MeetingDetailTabIndicator> indicator) {
    // The switch sets the badge again on each refresh; an unchanged one causes no new layout or
    // repaint.
    if (indicator == indicator_) {
        return;
    }
    indicator_ = indicator;
    if (indicator_ == MeetingDetailTabIndicator::InProgress) {
        spinner_->start();
    } else {
        // Reached for the dot and for no badge at all, since an empty optional equals no
        // indicator.
        spinner_->stop();
    }
    updateGeometry();
    update();
}

QSize MeetingDetailTabSegment::sizeHint() const {
    // The semibold width, so selecting a tab does not move its neighbours.
    qreal width = QFontMetricsF(segmentFont(true)).horizontalAdvance(text());
    // The badge does change the width. A title 50.4 wide takes 51 + 28 = 79 alone, 63 + 28 = 91
    // with the dot and 67 + 28 = 95 with the spinner.
    if (indicator_) {
        width += kSpacing + (indicator_ == MeetingDetailTabIndicator::InProgress ? kSpinnerSide : kDotSide);
    }
    return {static_cast<int>(std::ceil(width)) + 2 * kPaddingX, kHeight};
}

QColor MeetingDetailTabSegment::backgroundColor() const {
    using Role = CorvelTheme::Role;
    return ControlColourEasing::mix(CorvelTheme::color(Role::surfaceRaised, palette(), hover_->value()),
                                    CorvelTheme::color(Role::surface, palette()), selection_->value());
}

void MeetingDetailTabSegment::paintEvent(QPaintEvent*) {
    using Role = CorvelTheme::Role;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    RoundedBox{box, kRadius, backgroundColor(),
               showsFocusRing() ? CorvelTheme::color(Role::accent, palette()) : QColor(Qt::transparent), 2}
        .paint(painter);

    // Painting measures with the font really in use, so a lighter title is centred in the width
    // kept for the semibold one.
    const QFont font = segmentFont(isChecked());
    const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(text());
    const qreal badge = !indicator_                                           ? 0
                        : indicator_ == MeetingDetailTabIndicator::InProgress ? kSpinnerSide
                                                                              : kDotSide;
    const qreal content = titleWidth + (indicator_ ? kSpacing + badge : 0);
    // Title and badge are centred together: in a width of 95, a title 48 wide with the spinner
    // makes 64, so the title starts at 15.5 and the badge at 69.5.
    qreal x = (box.width() - content) / 2;
    painter.setPen(titleColor());
    painter.setFont(font);
    painter.drawText(QRectF(x, 0, titleWidth + 1, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (!indicator_) {
        return;
    }
    x += titleWidth + kSpacing;
    const QRectF mark(x, (box.height() - badge) / 2, badge, badge);
    if (indicator_ == MeetingDetailTabIndicator::Arrived) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelTheme::color(Role::accent, palette()));
        painter.drawEllipse(mark);
        return;
    }
    // A small indeterminate spinner: a turning three-quarter arc.
    QPen pen(CorvelTheme::color(Role::textMuted, palette()), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive. The minus sign
    // makes the arc turn clockwise: at 90 degrees the start is -1440.
    const int start = static_cast<int>(-spinner_->currentValue().toReal() * 16);
    // The inset of 1 keeps the round 1.5-wide stroke, which reaches 0.75 outside its path, inside
    // the mark. The span of 270 * 16 leaves a quarter open.
    painter.drawArc(mark.adjusted(1, 1, -1, -1), start, 270 * 16);
}

void MeetingDetailTabSegment::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    hover_->setOn(true);
    update();
    QAbstractButton::enterEvent(event);
}

void MeetingDetailTabSegment::leaveEvent(QEvent* event) {
    hovered_ = false;
    hover_->setOn(false);
    update();
    QAbstractButton::leaveEvent(event);
}

void MeetingDetailTabSegment::focusInEvent(QFocusEvent* event) {
    // Stored when focus arrives, because painting later cannot tell how it came.
    ringShown_ = KeyboardFocusRing::showsFor(event->reason());
    QAbstractButton::focusInEvent(event);
}

} // namespace corvel
