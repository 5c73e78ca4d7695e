/*
 * Paints a rounded, bordered surface around a single content widget held in a vertical layout, and
 * separately gives any widget a window's font and colours. The card resolves its colours on each
 * paint, while the window surface binds palette roles to theme roles.
 */
#include "ui/design/CorvelCard.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace corvel {

CorvelCard::CorvelCard(qreal padding, ThemeColor background, qreal radius, QWidget* parent)
    : QWidget(parent)
    , padding_(padding)
    , background_(background)
    , radius_(radius) {
    auto* layout = new QVBoxLayout(this);
    // Layout margins are whole pixels, so a padding of 12.5 becomes 13.
    const int inset = static_cast<int>(std::lround(padding_));
    layout->setContentsMargins(inset, inset, inset, inset);
}

void CorvelCard::setContent(QWidget* content) {
    // Deleting the old widget also takes it out of the layout. Passing null just empties the card.
    delete content_;
    content_ = content;
    if (content_ != nullptr) {
        layout()->addWidget(content_);
    }
}

void CorvelCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RoundedBox{rect(), radius_, background_.resolve(palette()),
               CorvelTheme::color(CorvelTheme::Role::border, palette()), 1}
        .paint(painter);
}

void corvelWindowSurface(QWidget* widget, CorvelTheme::Role background) {
    if (widget == nullptr) {
        return;
    }
    widget->setFont(textRoleFont(CorvelTextRole::title));
    // Without this a plain child widget does not paint its Window colour, and its parent shows
    // through.
    widget->setAutoFillBackground(true);
    ThemeColorBinding::bind(widget, {{QPalette::Window, background},
                                     {QPalette::WindowText, CorvelTheme::Role::text},
                                     {QPalette::Text, CorvelTheme::Role::text},
                                     {QPalette::Highlight, CorvelTheme::Role::accent},
                                     {QPalette::Link, CorvelTheme::Role::accent}});
}

} // namespace corvel
