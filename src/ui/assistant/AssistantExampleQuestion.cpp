#include "ui/assistant/AssistantExampleQuestion.h"

#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/SymbolImage.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace corvel {

namespace {

constexpr int kHorizontalPadding = 8;
constexpr int kVerticalPadding = 5;
constexpr int kArrow = 9;
constexpr int kArrowGap = 7;

} // namespace

AssistantExampleQuestion::AssistantExampleQuestion(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , label_(new QLabel(text, this)) {
    setObjectName(QStringLiteral("AssistantExampleQuestion"));
    // The label shows the text; the button carries it as its name.
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(CorvelTypography::text(12, QFont::Normal));
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kHorizontalPadding + kArrow + kArrowGap, kVerticalPadding, kHorizontalPadding,
                               kVerticalPadding);
    layout->addWidget(label_);
    applyColors();
}

QSize AssistantExampleQuestion::sizeHint() const {
    const QSize label = label_->sizeHint();
    return {label.width() + 2 * kHorizontalPadding + kArrow + kArrowGap,
            label.height() + 2 * kVerticalPadding};
}

QSize AssistantExampleQuestion::minimumSizeHint() const {
    return {80, label_->minimumSizeHint().height() + 2 * kVerticalPadding};
}

int AssistantExampleQuestion::heightForWidth(int width) const {
    return label_->heightForWidth(width - 2 * kHorizontalPadding - kArrow - kArrowGap) + 2 * kVerticalPadding;
}

void AssistantExampleQuestion::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    applyColors();
    QAbstractButton::enterEvent(event);
}

void AssistantExampleQuestion::leaveEvent(QEvent* event) {
    hovered_ = false;
    applyColors();
    QAbstractButton::leaveEvent(event);
}

void AssistantExampleQuestion::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void AssistantExampleQuestion::applyColors() {
    QPalette labelPalette = label_->palette();
    labelPalette.setColor(
        QPalette::WindowText,
        CorvelTheme::color(hovered_ ? CorvelTheme::Role::text : CorvelTheme::Role::textMuted, palette()));
    label_->setPalette(labelPalette);
    update();
}

void AssistantExampleQuestion::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (hovered_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette()));
        painter.drawRoundedRect(box, 8, 8);
    }
    if (hasFocus()) {
        painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::accent, palette()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 8, 8);
    }
    const QRectF arrow(kHorizontalPadding, kVerticalPadding + 3, kArrow, kArrow);
    SymbolImage::paint(painter, arrow, QStringLiteral("arrow.right"),
                       CorvelTheme::color(CorvelTheme::Role::accent, palette(), hovered_ ? 1.0 : 0.6));
}

} // namespace corvel
