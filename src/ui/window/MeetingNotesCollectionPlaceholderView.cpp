/*
 * Centres a single card in the pane and paints the canvas colour behind it. The constructor and
 * later callers both go through setTexts, which keeps the visible texts and the accessible ones
 * equal; the label getters simply ask the card.
 */
#include "ui/window/MeetingNotesCollectionPlaceholderView.h"

#include "ui/design/CorvelTheme.h"
#include "ui/detail/EmptyStateCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

MeetingNotesCollectionPlaceholderView::MeetingNotesCollectionPlaceholderView(const QString& title,
                                                                             const QString& subtitle,
                                                                             const QString& systemImage,
                                                                             QWidget* parent)
    : QWidget(parent)
    , card_(new EmptyStateCard(title, subtitle, systemImage, this)) {
    setObjectName(QStringLiteral("MeetingNotesCollectionPlaceholderView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    card_->setMaximumWidth(kMaximumCardWidth);
    // The card has the row's single stretch factor, so it grows first, up to its maximum width,
    // and the two side stretches share the rest. In a pane 1000 wide, 920 remain inside the
    // margins: the card takes 520 and each side 200.
    auto* row = new QHBoxLayout();
    row->addStretch(0);
    row->addWidget(card_, 1);
    row->addStretch(0);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // The card already has its visible texts from its constructor; this call adds the accessible
    // name and description.
    setTexts(title, subtitle);
}

QLabel* MeetingNotesCollectionPlaceholderView::titleLabel() const {
    return card_->titleLabel();
}

QLabel* MeetingNotesCollectionPlaceholderView::subtitleLabel() const {
    return card_->subtitleLabel();
}

void MeetingNotesCollectionPlaceholderView::setTexts(const QString& title, const QString& subtitle) {
    card_->setTexts(title, subtitle);
    card_->setAccessibleName(title);
    card_->setAccessibleDescription(subtitle);
}

// Covers the full rectangle, margins included, with the canvas colour of the current palette.
void MeetingNotesCollectionPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
}

} // namespace corvel
