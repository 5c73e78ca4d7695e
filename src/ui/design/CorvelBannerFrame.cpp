/*
 * Paints a rounded, bordered box and builds the animations that bring it in and take it out. Both
 * directions share one routine that swaps the start and end values, so an exit mirrors its
 * entrance. The caller starts the returned group; nothing moves or fades until then.
 */
#include "ui/design/CorvelBannerFrame.h"

#include "ui/design/RoundedBox.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace corvel {

CorvelBannerFrame::CorvelBannerFrame(ThemeColor fill, ThemeColor border, QWidget* parent)
    : QWidget(parent)
    , fill_(fill)
    , border_(border) {
    setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void CorvelBannerFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RoundedBox{QRectF(rect()), kRadius, fillColor(), borderColor(), 1}.paint(painter);
}

QAbstractAnimation* CorvelBannerFrame::insertion(bool moves, int durationMs) {
    return transition(true, moves, durationMs);
}

QAbstractAnimation* CorvelBannerFrame::removal(bool moves, int durationMs) {
    return transition(false, moves, durationMs);
}

QAbstractAnimation* CorvelBannerFrame::transition(bool entering, bool moves, int durationMs) {
    // Reused when present, because setGraphicsEffect deletes the effect it replaces, and an
    // earlier fade may still target that one.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(this); // owned by the banner once set
        setGraphicsEffect(effect);
    }
    auto* group = new QParallelAnimationGroup(this);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(durationMs);
    fade->setStartValue(entering ? 0.0 : 1.0);
    fade->setEndValue(entering ? 1.0 : 0.0);
    group->addAnimation(fade);
    if (moves) {
        // The resting place is read now, so the host must have positioned the banner before
        // asking. With a rest of (20, 40), an entrance slides from (20, 34) to (20, 40).
        const QPoint rest = pos();
        const QPoint above = rest - QPoint(0, kSlideDistance);
        auto* slide = new QPropertyAnimation(this, "pos", group);
        slide->setDuration(durationMs);
        slide->setStartValue(entering ? above : rest);
        slide->setEndValue(entering ? rest : above);
        group->addAnimation(slide);
    }
    return group;
}

} // namespace corvel
