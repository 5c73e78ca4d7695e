#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace corvel {

// A single-colour artwork file (SVG, or PNG whose alpha is the shape) drawn in any colour: rendered at
// the size and pixel ratio asked for, keeping its aspect ratio and centred, then tinted through its
// alpha. Renders are cached by file, size, pixel ratio and colour. Main thread (the pixmap cache).
class TemplateImage {
public:
    // The artwork's own size: the SVG's view box, or the PNG's pixels; empty when the file cannot be
    // decoded.
    static QSizeF naturalSize(const QString& path);
    static bool isDecodable(const QString& path) { return !naturalSize(path).isEmpty(); }
    // A null pixmap when the file cannot be decoded.
    static QPixmap pixmap(const QString& path, QSize logicalSize, qreal devicePixelRatio,
                          const QColor& color);
    // Draws the artwork fitted into `rect`; false when it cannot be decoded.
    static bool paint(QPainter& painter, const QRectF& rect, const QString& path, const QColor& color);
    // Tints any pixmap through its alpha.
    static QPixmap tinted(const QPixmap& source, const QColor& color);
};

} // namespace corvel
