/*
 * Stacks a symbol, a title and a subtitle in one column, in a look that is fixed at construction.
 * The card look pads the column, sets the symbol on a tile and paints a bordered surface behind
 * it; otherwise the column floats between two stretches and nothing is painted. The boxes take
 * their colours from the palette at every paint, while the labels are bound to theme roles. Later
 * changes reach the two texts only, not the symbol.
 */
#include "ui/detail/EmptyStateCard.h"

#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

namespace {

// The symbol on its muted rounded box.
class SymbolTile : public QWidget {
public:
    SymbolTile(const QString& symbolName, QWidget* parent)
        : QWidget(parent) {
        setFixedSize(EmptyStateCard::kSymbolBox, EmptyStateCard::kSymbolBox);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            new CorvelSymbolView(symbolName, EmptyStateCard::kSymbolSide, CorvelTheme::Role::textMuted, this),
            0, Qt::AlignCenter);
    }

protected:
    // Fills the box beneath the symbol, which is a child widget and so is drawn on top. The border
    // is transparent with zero width, leaving the fill alone.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        RoundedBox{QRectF(rect()), EmptyStateCard::kSymbolRadius,
                   CorvelTheme::color(CorvelTheme::Role::muted, palette()), Qt::transparent, 0}
            .paint(painter);
    }
};

} // namespace

// Without a look given, the result is the card.
EmptyStateCard::EmptyStateCard(const QString& title, const QString& subtitle, const QString& symbolName,
                               QWidget* parent)
    : EmptyStateCard(Look::card, title, subtitle, symbolName, parent) {}

EmptyStateCard::EmptyStateCard(Look look, const QString& title, const QString& subtitle,
                               const QString& symbolName, QWidget* parent)
    : QWidget(parent)
    , look_(look)
    , title_(new QLabel(title, this))
    , subtitle_(new QLabel(subtitle, this)) {
    const bool card = look == Look::card;
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kSpacing);
    if (card) {
        layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        layout->addWidget(new SymbolTile(symbolName, this), 0, Qt::AlignHCenter);
    } else {
        // The pane keeps its stack in the middle of the room it is given.
        layout->addStretch(1);
        layout->addWidget(
            new CorvelSymbolView(symbolName, kPaneSymbolSide, CorvelTheme::Role::textMuted, this), 0,
            Qt::AlignHCenter);
    }
    // Plain text is set explicitly because QLabel otherwise guesses the format, and a title
    // holding angle brackets could be taken for markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textRoleFont(card ? CorvelTextRole::cardTitle : CorvelTextRole::sectionTitle));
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
    if (card) {
        // The card takes the width it is offered but grows no taller than its hint, so spare
        // height goes to its neighbours.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    } else {
        // Pairs with the stretch above the symbol; the two share the spare height equally.
        layout->addStretch(1);
    }
}

// Fonts, colours and the plain-text format stay as the constructor set them. An empty text leaves
// its label in the column, with the spacing around it.
void EmptyStateCard::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
}

void EmptyStateCard::paintEvent(QPaintEvent*) {
    // Without the card look nothing is drawn here, so whatever lies behind the widget shows
    // through.
    if (look_ != Look::card) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBox{QRectF(rect()), kRadius, CorvelTheme::color(CorvelTheme::Role::surface, palette()),
               CorvelTheme::color(CorvelTheme::Role::border, palette()), 1}
        .paint(painter);
}

} // namespace corvel
