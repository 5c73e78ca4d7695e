/*
 * Draws one decorative symbol in a fixed square.
 */
#include "ui/design/CorvelSymbolView.h"

#include "ui/design/CorvelAccessibility.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>

#include <cmath>

namespace corvel {

CorvelSymbolView::CorvelSymbolView(const QString& symbolName, qreal size, ThemeColor color, QWidget* parent)
    : QWidget(parent)
    , symbolName_(symbolName)
    , size_(size)
    , color_(color) {
    // size_ is already set here, and a virtual call in a constructor runs this class's own
    // sizeHint().
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    CorvelAccessibility::hide(this);
}

QSize CorvelSymbolView::sizeHint() const {
    // Rounding up keeps a fractional symbol whole: 12.5 gives a side of 13, with 0.25 spare on
    // each side.
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void CorvelSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SymbolImage::paint(painter, QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_),
                       symbolName_, color());
}

} // namespace corvel
