/*
 * Paints a lone symbol in a fixed square button, resolving its colour at each paint and leaving
 * click handling to QAbstractButton.
 */
#include "ui/design/CorvelSymbolButton.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>

namespace corvel {

CorvelSymbolButton::CorvelSymbolButton(const QString& symbolName, qreal symbolSize, int frame,
                                       ThemeColor color, QWidget* parent)
    : QAbstractButton(parent)
    , symbolName_(symbolName)
    , symbolSize_(symbolSize)
    , frame_(frame)
    , color_(color) {
    setFixedSize(frame_, frame_);
    // Tab can reach the button, but clicking it does not take the focus from the widget that has
    // it.
    setFocusPolicy(Qt::TabFocus);
    corvelClickableCursor(this);
    KeyboardFocusRing::attach(this, 6);
}

void CorvelSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF square((width() - symbolSize_) / 2, (height() - symbolSize_) / 2, symbolSize_, symbolSize_);
    SymbolImage::paint(painter, square, symbolName_, color());
}

} // namespace corvel
