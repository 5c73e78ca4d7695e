/*
 * Derives the highlighted dot from the clock and paints the three dots. The static functions turn
 * an instant into an index without keeping state; `setActiveIndex` stores the result and repaints
 * only when it moves.
 */
#include "ui/assistant/AssistantTypingIndicator.h"

#include "ui/design/CorvelTheme.h"

#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

// 1 January 2001 00:00:00 UTC, in milliseconds since the Unix epoch.
constexpr qint64 kReferenceEpochMs = 978'307'200'000;
constexpr int kDot = 6;
constexpr int kDotSpacing = 5;

} // namespace

AssistantTypingIndicator::AssistantTypingIndicator(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AssistantTypingIndicator"));
    setFixedSize(sizeHint());
}

qint64 AssistantTypingIndicator::halfSecondCount(const QDateTime& now) {
    const double seconds = static_cast<double>(now.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
    // Truncates toward zero: 2.6 s gives 5.2 and so 5, which `activeIndex` turns into 5 % 3 = 2.
    return static_cast<qint64>(std::trunc(seconds * 2.0));
}

int AssistantTypingIndicator::activeIndex(const QDateTime& now, bool reduceMotion) {
    if (reduceMotion) {
        return 2;
    }
    const qint64 count = halfSecondCount(now) % 3;
    // Instants before the reference give a negative remainder, lifted back into 0 to 2: -1 becomes
    // 2.
    return static_cast<int>(count < 0 ? count + 3 : count);
}

void AssistantTypingIndicator::setActiveIndex(int index) {
    if (active_ == index) {
        return;
    }
    active_ = index;
    update();
}

void AssistantTypingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Comes to 3 * 6 + 2 * 5 = 28, exactly the width from `sizeHint`, so the row starts at the
    // left edge.
    const int total = 3 * kDot + 2 * kDotSpacing;
    const qreal left = (width() - total) / 2.0;
    const qreal top = (height() - kDot) / 2.0;
    for (int index = 0; index < 3; ++index) {
        painter.setBrush(CorvelTheme::color(
            index == active_ ? CorvelTheme::Role::textMuted : CorvelTheme::Role::inputBorder, palette()));
        painter.drawEllipse(QRectF(left + index * (kDot + kDotSpacing), top, kDot, kDot));
    }
}

} // namespace corvel
