/*
 * Lays a thin bar beside an inline text widget and passes the Markdown and the link callback on to
 * that widget.
 */
#include "ui/design/RichMarkdownBlockQuote.h"

#include "ui/design/RichMarkdownInlineText.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>

namespace corvel {

RichMarkdownBlockQuote::RichMarkdownBlockQuote(RichMarkdownPresentationStyle style, QWidget* parent)
    : QWidget(parent)
    , bar_(new QWidget(this))
    , text_(new RichMarkdownInlineText(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    bar_->setFixedWidth(2);
    bar_->setAutoFillBackground(true);
    // Expanding vertically makes the bar grow with the row, whose height the text sets.
    bar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    ThemeColorBinding::bind(bar_, {{QPalette::Window, CorvelTheme::Role::inputBorder}});
    QFont italic = richMarkdownBodyFont(style);
    italic.setItalic(true);
    text_->setBaseFont(italic);
    text_->setBaseColor(ThemeColor(CorvelTheme::Role::text, 0.5));
    layout->addWidget(bar_);
    // The stretch gives the text the width the bar leaves: 290 of 300, after 2 for the bar and 8
    // for the gap.
    layout->addWidget(text_, 1);
}

void RichMarkdownBlockQuote::setText(const QString& markdown) {
    text_->setText(markdown);
}

void RichMarkdownBlockQuote::setOpenURL(std::function<void(const QUrl&)> openURL) {
    text_->setOpenURL(std::move(openURL));
}

} // namespace corvel
