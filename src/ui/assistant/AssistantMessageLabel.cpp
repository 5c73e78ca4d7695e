#include "ui/assistant/AssistantMessageLabel.h"

namespace corvel {

namespace {

// A layout asks about a handful of widths; an odd one out must not grow the list for ever.
constexpr qsizetype kRememberedWidths = 4;

} // namespace

AssistantMessageLabel::AssistantMessageLabel(const QString& text, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

int AssistantMessageLabel::heightForWidth(int width) const {
    if (text() != measuredText_ || font() != measuredFont_ || contentsMargins() != measuredMargins_) {
        measuredText_ = text();
        measuredFont_ = font();
        measuredMargins_ = contentsMargins();
        heights_.clear();
    }
    for (const Measured& measured : heights_) {
        if (measured.width == width) {
            return measured.height;
        }
    }
    const int height = QLabel::heightForWidth(width);
    if (heights_.size() >= kRememberedWidths) {
        heights_.removeFirst();
    }
    heights_.append({width, height});
    return height;
}

} // namespace corvel
