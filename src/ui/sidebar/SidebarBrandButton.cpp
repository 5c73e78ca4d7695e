/*
 * Shows the brand lockup inside a tool button and dims it under the pointer. Enter, leave and hide
 * events all go through setHovered(), which drives one progress value, and applyOpacity() turns
 * that value into the opacity of a graphics effect on the lockup.
 */
#include "ui/sidebar/SidebarBrandButton.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelBrandLockup.h"
#include "ui/design/EasedProgress.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

namespace corvel {

SidebarBrandButton::SidebarBrandButton(const UserDefaults& defaults, const DesktopReduceMotion* motion,
                                       QWidget* parent)
    : QToolButton(parent)
    , motion_(motion)
    , lockup_(new CorvelBrandLockup(18, defaults, this))
    , dim_(new QGraphicsOpacityEffect(lockup_)) // owned by the lockup once set
    , hover_(new EasedProgress(this, kHoverMs)) {
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    corvelClickableCursor(this);
    // The pointer passes through the lockup, so hovering and clicking on it belong to the button.
    lockup_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dim_->setOpacity(1.0);
    lockup_->setGraphicsEffect(dim_);
    auto* layout = new QHBoxLayout(this); // owned by this button
    layout->setContentsMargins(0, 4, 6, 4);
    layout->addWidget(lockup_);
    // The lockup plus the layout's margins, 0 + 6 across and 4 + 4 down; the two have to change
    // together.
    setMinimumSize(lockup_->sizeHint() + QSize(6, 8));
    connect(hover_->animation(), &QVariantAnimation::valueChanged, this, &SidebarBrandButton::applyOpacity);
}

qreal SidebarBrandButton::lockupOpacity() const {
    return dim_->opacity();
}

bool SidebarBrandButton::isEasing() const {
    return hover_->animation()->state() == QAbstractAnimation::Running;
}

void SidebarBrandButton::setHovered(bool hovered, bool eases) {
    // Set before setOn(), so that it holds for the change made there; 0 makes the change
    // immediate.
    hover_->animation()->setDuration(eases ? kHoverMs : 0);
    hover_->setOn(hovered);
    // Called directly too, so the opacity matches the progress even if no valueChanged signal
    // arrives.
    applyOpacity();
}

void SidebarBrandButton::applyOpacity() {
    // Progress 0 gives 1.0, progress 1 gives 0.7, and halfway gives 1 - 0.3 * 0.5 = 0.85.
    dim_->setOpacity(1.0 - (1.0 - kHoveredOpacity) * hover_->value());
}

void SidebarBrandButton::enterEvent(QEnterEvent* event) {
    // Asked at each entry, so a changed desktop setting counts from the next hover.
    setHovered(true, motion_ == nullptr || !motion_->reduceMotion());
    QToolButton::enterEvent(event);
}

void SidebarBrandButton::leaveEvent(QEvent* event) {
    setHovered(false, motion_ == nullptr || !motion_->reduceMotion());
    QToolButton::leaveEvent(event);
}

void SidebarBrandButton::hideEvent(QHideEvent* event) {
    setHovered(false, false);
    QToolButton::hideEvent(event);
}

} // namespace corvel
