#include "ui/design/CorvelStatusPill.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>

#include <cmath>

namespace corvel {

namespace {

constexpr int kHeight = 24;
constexpr int kPadding = 8;
constexpr int kSpacing = 5;

} // namespace

CorvelStatusPill::CorvelStatusPill(const QString& title, const QString& symbolName, ThemeColor tint,
                                   QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , symbolName_(symbolName)
    , tint_(tint) {
    setFont(textRoleFont(CorvelTextRole::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CorvelStatusPill::setTitle(const QString& title) {
    title_ = title;
    updateGeometry();
    update();
}

qreal CorvelStatusPill::symbolSide() const {
    return symbolName_.isEmpty() ? 0 : std::ceil(fontMetrics().height() * 0.9);
}

QSize CorvelStatusPill::sizeHint() const {
    const qreal symbol = symbolSide();
    const int width = static_cast<int>(std::ceil(kPadding * 2 + (symbol > 0 ? symbol + kSpacing : 0) +
                                                 QFontMetricsF(font()).horizontalAdvance(title_)));
    return {width, kHeight};
}

void CorvelStatusPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - kHeight) / 2.0, width(), kHeight);
    RoundedBox{box, RoundedBox::capsuleRadius(box), tint_.withOpacity(0.1).resolve(palette()),
               tint_.withOpacity(0.16).resolve(palette()), 1}
        .paint(painter);
    const QColor ink = tint_.resolve(palette());
    qreal x = kPadding;
    const qreal symbol = symbolSide();
    if (symbol > 0) {
        SymbolImage::paint(painter, QRectF(x, box.center().y() - symbol / 2, symbol, symbol), symbolName_,
                           ink);
        x += symbol + kSpacing;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, box.y(), box.right() - kPadding - x, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
}

} // namespace corvel
