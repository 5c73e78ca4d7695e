/*
 * Draws a clickable row whose hover look follows a single progress value between 0 and 1. Pointer
 * events go through setHovered, which starts the fade or jumps to its end, and the animation's
 * steps call applyColors. That recolours the label and asks for a repaint, in which paintEvent
 * derives the fill and the arrow from the same value, so text and painting stay in step. The arrow
 * is painted rather than laid out, so the margins and the size methods all have to reserve the
 * same space for it.
 */
#include "ui/assistant/AssistantExampleQuestion.h"

#include "platform/DesktopReduceMotion.h"
#include "ui/design/ControlColourEasing.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/EasedProgress.h"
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

AssistantExampleQuestion::AssistantExampleQuestion(const QString& text, const DesktopReduceMotion* motion,
                                                   QWidget* parent)
    : QAbstractButton(parent)
    , label_(new QLabel(text, this))
    , motion_(motion)
    , hover_(new EasedProgress(this, kHoverFadeMs)) {
    setObjectName(QStringLiteral("AssistantExampleQuestion"));
    // Each step of the fade recolours the text as well as the painted fill and arrow.
    connect(hover_->animation(), &QVariantAnimation::valueChanged, this,
            &AssistantExampleQuestion::applyColors);
    // The label shows the text; the button carries it as its name.
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(textRoleFont(CorvelTextRole::meta));
    // The label covers most of the row, so it lets the pointer through to the button beneath it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    // The left margin is 8 + 9 + 7 = 24 px: the padding, the painted arrow and the gap before the
    // text.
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
    // The fixed 80 px lets a long question shrink with the panel and wrap, instead of holding the
    // panel at the text's width.
    return {80, label_->minimumSizeHint().height() + 2 * kVerticalPadding};
}

int AssistantExampleQuestion::heightForWidth(int width) const {
    // Takes off what the layout's margins take, so the label is measured at the width it will get:
    // a row of 300 px gives it 268 px, and 10 px of vertical padding are added back. If the two
    // sums differed, wrapped text could be cut.
    return label_->heightForWidth(width - 2 * kHorizontalPadding - kArrow - kArrowGap) + 2 * kVerticalPadding;
}

qreal AssistantExampleQuestion::hoverAmount() const {
    return hover_->value();
}

bool AssistantExampleQuestion::isFading() const {
    return hover_->animation()->state() == QAbstractAnimation::Running;
}

void AssistantExampleQuestion::setHovered(bool hovered) {
    // hovered_ changes at once, while hoverAmount() may still be on its way to the new end.
    hovered_ = hovered;
    // A hidden row or reduced motion takes the new colours at once.
    const bool fades = motion_ != nullptr && !motion_->reduceMotion() && isVisible();
    // The duration is set before the direction, so the change that setOn makes already runs with
    // it.
    hover_->animation()->setDuration(fades ? kHoverFadeMs : 0);
    hover_->setOn(hovered);
    // Called directly as well, so the colours are right even if the change brings no animation
    // step.
    applyColors();
}

void AssistantExampleQuestion::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void AssistantExampleQuestion::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void AssistantExampleQuestion::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // applyColors gives the label a text colour of its own, which no longer follows the parent's
    // palette, so it has to be mixed again from the new one.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void AssistantExampleQuestion::applyColors() {
    QPalette labelPalette = label_->palette();
    labelPalette.setColor(
        QPalette::WindowText,
        ControlColourEasing::mix(CorvelTheme::color(CorvelTheme::Role::textMuted, palette()),
                                 CorvelTheme::color(CorvelTheme::Role::text, palette()), hover_->value()));
    label_->setPalette(labelPalette);
    update();
}

void AssistantExampleQuestion::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The focus ring's 2 px pen is centred on this edge and reaches 1 px outside it, so the inset
    // keeps the ring within the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal amount = hover_->value();
    if (amount > 0) {
        QColor fill = CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette());
        // Scales the theme colour's own alpha instead of replacing it, so a translucent fill never
        // ends up more opaque than the theme asks.
        fill.setAlphaF(static_cast<float>(fill.alphaF() * amount));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 8, 8);
    }
    if (hasFocus()) {
        painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::accent, palette()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 8, 8);
    }
    // Placed from the top, 5 + 3 = 8 px down, and not centred, so it stays beside the first line
    // when the question wraps.
    const QRectF arrow(kHorizontalPadding, kVerticalPadding + 3, kArrow, kArrow);
    // The last argument runs from 0.6 at rest to 1.0 under the pointer; halfway through the fade
    // it is 0.8.
    SymbolImage::paint(painter, arrow, QStringLiteral("arrow.right"),
                       CorvelTheme::color(CorvelTheme::Role::accent, palette(), 0.6 + 0.4 * amount));
}

} // namespace corvel
