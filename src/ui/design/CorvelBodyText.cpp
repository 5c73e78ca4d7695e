/*
 * Lays out wrapped text with QTextLayout and paints it in its role's font and colour. Measuring,
 * line positions and painting all go through one layout routine, so the reserved height matches
 * what is drawn. Nothing is cached: each call lays the text out again from the current text, role,
 * alignment and width.
 */
#include "ui/design/CorvelBodyText.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace corvel {

namespace {

// The width the size hint assumes, since a hint is asked for without one.
constexpr int kUnboundedWidth = 640;

} // namespace

CorvelBodyText::CorvelBodyText(const QString& text, CorvelTextRole role, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , role_(role) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(textRoleFont(role_));
}

void CorvelBodyText::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

void CorvelBodyText::setRole(CorvelTextRole role) {
    if (role == role_) {
        return;
    }
    role_ = role;
    setFont(textRoleFont(role_));
    updateGeometry();
    update();
}

void CorvelBodyText::setAlignment(Qt::Alignment alignment) {
    if (alignment == alignment_) {
        return;
    }
    alignment_ = alignment;
    // Alignment only shifts lines sideways, so the height stands and a repaint is enough.
    update();
}

template <typename LineFn>
qreal CorvelBodyText::layOut(int width, LineFn&& line) const {
    // Returns the total height. Spacing goes between lines only: three lines of 16 with spacing 4
    // give 16 + 4 + 16 + 4 + 16 = 56.
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal spacing = textRoleLineSpacing(role_);
    qreal top = 0;
    bool first = true;
    const bool centred = alignment_.testFlag(Qt::AlignHCenter);
    // Offered 900 with a maximum of 640, the text wraps at 640; the lower bound keeps the line
    // width positive.
    width = qMax(1, qMin(width, maximumWidth()));
    layout.beginLayout();
    for (QTextLine textLine = layout.createLine(); textLine.isValid(); textLine = layout.createLine()) {
        textLine.setLineWidth(width);
        if (!first) {
            top += spacing;
        }
        textLine.setPosition(QPointF(centred ? (width - textLine.naturalTextWidth()) / 2 : 0, top));
        top += textLine.height();
        first = false;
    }
    layout.endLayout();
    // Lines are handed out only once the layout has ended and their positions are final.
    for (int index = 0; index < layout.lineCount(); ++index) {
        line(layout, layout.lineAt(index));
    }
    return top;
}

QList<qreal> CorvelBodyText::lineTops(int width) const {
    QList<qreal> tops;
    layOut(width, [&tops](const QTextLayout&, const QTextLine& line) { tops.append(line.y()); });
    return tops;
}

int CorvelBodyText::heightForWidth(int width) const {
    // Rounded up, so a height of 50.2 reserves 51 and the last line is not cut.
    return static_cast<int>(std::ceil(layOut(width, [](const QTextLayout&, const QTextLine&) {})));
}

QSize CorvelBodyText::sizeHint() const {
    return {kUnboundedWidth, heightForWidth(kUnboundedWidth)};
}

QSize CorvelBodyText::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void CorvelBodyText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(CorvelTheme::color(textRoleColor(role_), palette()));
    layOut(width(),
           [&painter](const QTextLayout&, const QTextLine& line) { line.draw(&painter, QPointF(0, 0)); });
}

} // namespace corvel
