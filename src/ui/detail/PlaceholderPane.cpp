/*
 * Builds a centred column in a widget: a symbol, a title and a wrapped subtitle, held in the
 * vertical middle by stretches above and below. Both labels take their colours through theme
 * bindings, so no fixed colour is set here.
 */
#include "ui/detail/PlaceholderPane.h"

#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/ThemeColorBinding.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

PlaceholderPane::PlaceholderPane(const QString& title, const QString& subtitle, const QString& symbolName,
                                 QWidget* parent)
    : QWidget(parent)
    , title_(new QLabel(title, this))
    , subtitle_(new QLabel(subtitle, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kSpacing);
    // This stretch and the one added last have the same factor, so spare height is split evenly
    // and the content stays centred.
    layout->addStretch(1);
    layout->addWidget(new CorvelSymbolView(symbolName, kSymbolSide, CorvelTheme::Role::textMuted, this), 0,
                      Qt::AlignHCenter);
    // Plain text format makes Qt show any markup in the string literally.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textRoleFont(CorvelTextRole::sectionTitle));
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    ThemeColorBinding::bind(title_, {{QPalette::WindowText, CorvelTheme::Role::text}});
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setFont(textRoleFont(CorvelTextRole::meta));
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setWordWrap(true);
    ThemeColorBinding::bind(subtitle_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    layout->addStretch(1);
}

} // namespace corvel
