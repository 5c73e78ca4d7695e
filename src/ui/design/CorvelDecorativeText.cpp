/*
 * Shows text literally, markup characters included, and hides the label from accessibility.
 */
#include "ui/design/CorvelDecorativeText.h"

#include "ui/design/CorvelAccessibility.h"

namespace corvel {

CorvelDecorativeText::CorvelDecorativeText(const QString& text, QWidget* parent)
    : QLabel(parent) {
    CorvelAccessibility::hide(this);
    setTextFormat(Qt::PlainText);
    setText(text);
}

} // namespace corvel
