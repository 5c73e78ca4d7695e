#pragma once

#include "foundation/ResourceBundle.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace corvel {

// Small symbols by name ("waveform", "xmark", "trash", ...): the project's own glyph
// "symbols/<name>.svg" from the resource bundles, else the desktop icon theme's icon that the table
// names for it. Drawn in one colour through their alpha. Main thread.
class SymbolImage {
public:
    SymbolImage() = delete;

    // Every symbol the table knows, sorted; each draws our own glyph.
    static QStringList names();
    // The freedesktop icon name standing in for `name`; empty for an unknown name.
    static QString themeIconName(const QString& name);
    // Our glyph file for `name` in `bundles`, or empty.
    static QString glyphPath(const QString& name, const QList<ResourceBundle>& bundles);

    static QPixmap pixmap(const QString& name, QSize logicalSize, qreal devicePixelRatio,
                          const QColor& color);
    // Draws `name` fitted into `rect`; false when neither a glyph nor a theme icon exists.
    static bool paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
};

} // namespace corvel
