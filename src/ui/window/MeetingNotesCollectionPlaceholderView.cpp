#include "ui/window/MeetingNotesCollectionPlaceholderView.h"

#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

namespace {

// The symbol in its rounded, raised box.
class SymbolBox : public QWidget {
public:
    SymbolBox(const QString& symbol, QWidget* parent)
        : QWidget(parent) {
        setFixedSize(MeetingNotesCollectionPlaceholderView::kSymbolBox,
                     MeetingNotesCollectionPlaceholderView::kSymbolBox);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new CorvelSymbolView(symbol, 20, CorvelTheme::Role::textMuted, this), 0,
                          Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette()));
        painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
        painter.drawPath(shape);
    }
};

} // namespace

MeetingNotesCollectionPlaceholderView::MeetingNotesCollectionPlaceholderView(const QString& title,
                                                                             const QString& subtitle,
                                                                             const QString& systemImage,
                                                                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MeetingNotesCollectionPlaceholderView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("EmptyStateCard"));
    card_->setMaximumWidth(kMaximumCardWidth);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    layout->addWidget(new SymbolBox(systemImage, card_), 0, Qt::AlignHCenter);
    title_ = new QLabel(card_);
    title_->setFont(textRoleFont(CorvelTextRole::cardTitle));
    subtitle_ = new QLabel(card_);
    subtitle_->setFont(textRoleFont(CorvelTextRole::meta));
    for (QLabel* label : {title_, subtitle_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    ThemeColorBinding::bind(title_, {{QPalette::WindowText, CorvelTheme::Role::text}});
    ThemeColorBinding::bind(subtitle_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout();
    row->addStretch(0);
    row->addWidget(card_, 1);
    row->addStretch(0);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    setTexts(title, subtitle);
}

void MeetingNotesCollectionPlaceholderView::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    card_->setAccessibleName(title);
    card_->setAccessibleDescription(subtitle);
}

void MeetingNotesCollectionPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, CorvelTheme::color(CorvelTheme::Role::surface, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
    painter.drawPath(shape);
}

} // namespace corvel
