/*
 * Keeps one target state, shown or not, and moves the button's opacity and visibility towards it.
 * A change either jumps straight to the end or runs the fade, whose steps set the opacity used for
 * painting and whose end settles the visibility. Measuring, painting and hit testing share one
 * capsule geometry, so the shadow's margin belongs to the widget but not to the part that can be
 * clicked.
 */
#include "ui/detail/FollowLiveTranscriptButton.h"

#include "foundation/LocalizationSupport.h"
#include "platform/DesktopReduceMotion.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace corvel {

namespace {

QFont followFont() {
    return textRoleFont(CorvelTextRole::badge);
}

} // namespace

FollowLiveTranscriptButton::FollowLiveTranscriptButton(const UserDefaults& defaults,
                                                       const DesktopReduceMotion* motion, QWidget* parent)
    : QAbstractButton(parent)
    , motion_(motion)
    , fade_(new QVariantAnimation(this)) {
    setText(LocalizationSupport::localizedString(QStringLiteral("meeting_notes_back_to_live"), defaults));
    const QString spoken = LocalizationSupport::localizedString(
        QStringLiteral("meeting_notes_follow_live_transcript"), defaults);
    setAccessibleName(spoken);
    setToolTip(spoken);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    corvelClickableCursor(this);
    fade_->setDuration(kFadeMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
    // Hiding waits for the end of the fade, so a fade-out stays visible while it runs. After a
    // fade-in this leaves the button shown.
    connect(fade_, &QVariantAnimation::finished, this, [this] { setVisible(shown_); });
    hide();
}

void FollowLiveTranscriptButton::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    // Stopping part-way does not emit finished, so an interrupted fade cannot settle the
    // visibility.
    fade_->stop();
    const bool instant = motion_ != nullptr && motion_->reduceMotion();
    if (instant) {
        opacity_ = shown ? 1.0 : 0.0;
        setVisible(shown);
        update();
        return;
    }
    if (shown) {
        show();
        raise();
    }
    // Starts from the current opacity, not from 0 or 1: a button called back at 0.4 while fading
    // out rises from 0.4 without a jump.
    fade_->setStartValue(opacity_);
    fade_->setEndValue(shown ? 1.0 : 0.0);
    fade_->start();
}

QSize FollowLiveTranscriptButton::sizeHint() const {
    const QFontMetricsF metrics(followFont());
    const qreal width = metrics.horizontalAdvance(text()) + 2 * kPaddingX + 2 * kShadowMargin;
    // For a font 14 high: 14 + 16 padding + 16 margin + 4 offset = 50, of which capsule() keeps
    // 30, the text with its padding.
    const qreal height = metrics.height() + 2 * kPaddingY + 2 * kShadowMargin + kShadowOffset;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QRectF FollowLiveTranscriptButton::capsule() const {
    // The bottom gives up 12, not 8: the widest ring reaches 8 beyond a shape already moved 4
    // down, and a widget cannot paint outside its own rectangle.
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin,
                                   -kShadowMargin - kShadowOffset);
}

bool FollowLiveTranscriptButton::hitButton(const QPoint& position) const {
    return capsule().contains(position);
}

void FollowLiveTranscriptButton::paintEvent(QPaintEvent*) {
    using Role = CorvelTheme::Role;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF box = capsule();
    // A soft shadow: rings of faint black spreading below the capsule.
    for (int ring = kShadowMargin; ring > 0; ring -= 2) {
        QPainterPath shadow;
        const QRectF spread = box.translated(0, kShadowOffset).adjusted(-ring, -ring, ring, ring);
        shadow.addRoundedRect(spread, kRadius + ring, kRadius + ring);
        // The rings are 8, 6, 4 and 2 wide, painted over each other, so the shadow darkens towards
        // the capsule. Each has alpha 255 * 0.1 / 4, cut to 6.
        painter.fillPath(shadow, QColor(0, 0, 0, static_cast<int>(255 * 0.1 / (kShadowMargin / 2.0))));
    }
    RoundedBox{box, kRadius, CorvelTheme::color(Role::surfaceOverlay, palette()),
               CorvelTheme::color(hasFocus() ? Role::accent : Role::border, palette()),
               hasFocus() ? 2.0 : 1.0}
        .paint(painter);
    painter.setPen(CorvelTheme::color(Role::text, palette()));
    painter.setFont(followFont());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace corvel
