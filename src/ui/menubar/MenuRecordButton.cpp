/*
 * Sizes and paints a button with an icon at the leading edge and a title that wraps to the width
 * it is given. Measuring and painting share one set of paddings: textWidth says how much room the
 * title has, textBounds wraps the title in it, and heightForWidth and sizeHint turn that into a
 * size. paintEvent lays the title out with the same width and flags, so a change to a padding or
 * flag on one side only would cut the text or leave a gap.
 */
#include "ui/menubar/MenuRecordButton.h"

#include "ui/design/CorvelProductIcon.h"
#include "ui/design/RoundedBox.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

constexpr qreal kRadius = 8;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

} // namespace

MenuRecordButton::MenuRecordButton(QWidget* parent)
    : CorvelButton(QString(), CorvelButtonVariant::primary, false, parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The flag goes on the local policy first, because setSizePolicy takes a copy and would miss a
    // later change.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
}

void MenuRecordButton::setRecordingLook(bool recording) {
    recording_ = recording;
    setVariant(recording ? CorvelButtonVariant::danger : CorvelButtonVariant::primary);
}

// What is left after both side paddings, the icon and its gap: a width of 200 gives 200 - 24 - 14
// - 7 = 155. The floor of 1 keeps the wrapping rectangle from having a zero or negative width.
qreal MenuRecordButton::textWidth(int width) const {
    return std::max<qreal>(1, width - 2 * kPadding - kIconSize - kIconSpacing);
}

QRectF MenuRecordButton::textBounds(int width) const {
    // The rectangle is far taller than a title needs. Vertical centring places the result near its
    // middle, so its size is meaningful but its position is not.
    return QFontMetricsF(font()).boundingRect(QRectF(0, 0, textWidth(width), 10000), kTextFlags, text());
}

int MenuRecordButton::heightForWidth(int width) const {
    // Rounded up so that no fraction of a line is lost: 30.2 becomes 31 and gives 31 + 14 = 45,
    // while a single line of 15 gives 29 and is raised to 32.
    const int textHeight = static_cast<int>(std::ceil(textBounds(width).height()));
    return std::max(kMinimumHeight, textHeight + 2 * kVerticalPadding);
}

QSize MenuRecordButton::sizeHint() const {
    // As wide as its longest word needs (the panel gives it the whole row), as tall as its title wraps
    // at the width it has.
    const QFontMetricsF metrics(font());
    qreal widestWord = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    }
    const int width = static_cast<int>(std::ceil(widestWord)) + 2 * kPadding + kIconSize + kIconSpacing;
    return {width, heightForWidth(std::max(this->width(), width))};
}

QSize MenuRecordButton::minimumSizeHint() const {
    return {2 * kPadding + kIconSize + kIconSpacing, kMinimumHeight};
}

void MenuRecordButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Done before any drawing, so the box, focus ring, icon and title scale together.
    scaleAboutCentre(painter, box, pressScale());
    RoundedBox{box, kRadius, fillColor(), borderColor(), 1}.paint(painter);
    if (hasFocus()) {
        painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::focus, palette()), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen, which keeps the whole stroke inside the widget.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
    }
    const QRectF icon(box.x() + kPadding, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    CorvelProductIcon::paint(painter, icon,
                             recording_ ? CorvelProductIconName::stop : CorvelProductIconName::record,
                             labelColor());
    const qreal left = icon.right() + kIconSpacing;
    const QRectF textArea(left, box.y() + kVerticalPadding, textWidth(width()),
                          box.height() - 2 * kVerticalPadding);
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(textArea, kTextFlags, text());
}

} // namespace corvel
