/*
 * Holds one content widget at a time at a fixed width and, at each layout request, makes the
 * height which that content needs the card's minimum height.
 */
#include "ui/onboarding/WelcomeCard.h"

#include "ui/design/CorvelTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kSideInset = 36;
constexpr int kTopInset = 40;
constexpr int kBottomInset = 32;

} // namespace

WelcomeCard::WelcomeCard(QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("WelcomeCard"));
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout_->setContentsMargins(kSideInset, kTopInset, kSideInset, kBottomInset);
}

void WelcomeCard::setContent(QWidget* content) {
    if (content_ != nullptr) {
        layout_->removeWidget(content_);
        content_->hide();
        // Deleted later, because the swap can be set off by a click on a button inside the old
        // content, which must survive until its handler returns.
        content_->deleteLater();
    }
    content_ = content;
    content_->setParent(this);
    layout_->addWidget(content_);
    // setParent hides a widget, so it has to be shown again.
    content_->show();
}

bool WelcomeCard::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        // Wrapped texts need the card's fixed width to say their height; the page must know it so
        // that it scrolls rather than squeezes the card.
        const int height =
            layout_->hasHeightForWidth() ? layout_->heightForWidth(kWidth) : layout_->sizeHint().height();
        setMinimumHeight(height);
    }
    return handled;
}

void WelcomeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // A pen of width 1 is centred on the path, so the path lies half a point inside: the border
    // covers 0 to 1 and isn't cut off at the widget's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(card, CorvelTheme::color(CorvelTheme::Role::surface, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
    painter.drawPath(card);
}

} // namespace corvel
