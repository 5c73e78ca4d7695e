#pragma once

#include "ui/design/CorvelTheme.h"

#include <QFont>

class QLabel;
class QWidget;

namespace corvel {

// The labels of the tray panel: plain text (notices, reasons and names are data, never markup) in
// Inter at a size and weight, in a colour role that follows the look.
class MenuLabels {
public:
    MenuLabels() = delete;

    // Wraps to the panel's width; its height follows its width, so nothing is ever cut.
    static QLabel* wrapping(QWidget* parent, qreal pixelSize, QFont::Weight weight, CorvelTheme::Role color);
    static void recolor(QLabel* label, CorvelTheme::Role color);
    // One line.
    static QLabel* line(QWidget* parent, qreal pixelSize, QFont::Weight weight, CorvelTheme::Role color);
};

} // namespace corvel
