/*
 * Draws a symbol and a checkmark on the same square with opacities that add up to 1, both taken
 * from one progress value. follow() copies the state of a confirmation and its later changes into
 * setConfirming(). That either starts the fade, whose steps write the progress and repaint, or
 * jumps to the end value.
 */
#include "ui/shared/CopyConfirmationIcon.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/SymbolImage.h"
#include "ui/shared/CopyConfirmation.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace corvel {

namespace {

QEasingCurve copyFadeCurve() {
    // The standard ease-out curve, cubic Bézier (0, 0, 0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) implicitly, so these are its two control points and its end.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

CopyConfirmationIcon::CopyConfirmationIcon(const QString& symbolName, ThemeColor color, qreal side,
                                           const DesktopReduceMotion* motion, QWidget* parent)
    : QWidget(parent)
    , symbolName_(symbolName)
    , color_(color)
    , side_(side)
    , motion_(motion)
    , fade_(new QVariantAnimation(this)) {
    fade_->setDuration(CopyConfirmation::kAnimationMs);
    fade_->setEasingCurve(copyFadeCurve());
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    CorvelAccessibility::hide(this);
}

void CopyConfirmationIcon::follow(const CopyConfirmation& confirmation) {
    // The signal reports later changes alone, so the present state is read first.
    setConfirming(confirmation.isConfirming());
    connect(&confirmation, &CopyConfirmation::confirmingChanged, this, &CopyConfirmationIcon::setConfirming);
}

void CopyConfirmationIcon::setConfirming(bool confirming) {
    if (confirming_ == confirming) {
        return;
    }
    confirming_ = confirming;
    const qreal target = confirming ? 1.0 : 0.0;
    fade_->stop();
    // An icon that is not visible jumps too, and is already in its final state when shown.
    if (motion_ == nullptr || motion_->reduceMotion() || !isVisible()) {
        progress_ = target;
        update();
        return;
    }
    // Starts from the opacity reached so far, so a reversal midway does not jump: turned back at
    // 0.4, it runs from 0.4 to 0.
    fade_->setStartValue(progress_);
    fade_->setEndValue(target);
    fade_->start();
}

bool CopyConfirmationIcon::isAnimating() const {
    return fade_->state() == QAbstractAnimation::Running;
}

QSize CopyConfirmationIcon::sizeHint() const {
    // Rounded up so that a fractional side still fits: 12.5 asks for 13.
    const int side = static_cast<int>(std::ceil(side_));
    return {side, side};
}

void CopyConfirmationIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QRectF square(centre.x() - side_ / 2, centre.y() - side_ / 2, side_, side_);
    if (progress_ < 1) {
        painter.setOpacity(1 - progress_);
        SymbolImage::paint(painter, square, symbolName_, color_.resolve(palette()));
    }
    if (progress_ > 0) {
        painter.setOpacity(progress_);
        SymbolImage::paint(painter, square, QStringLiteral("checkmark"),
                           CorvelTheme::color(CorvelTheme::Role::success, palette()));
    }
}

} // namespace corvel
