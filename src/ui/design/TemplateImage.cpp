/*
 * Renders an artwork file into a pixmap of one colour. `pixmap` does the main work: it looks in
 * the process-wide QPixmapCache, draws the file onto a transparent image in device pixels, then
 * replaces the colour while keeping the alpha. `paint` places that result in a rect, and `tinted`
 * recolours an existing pixmap the same way but without the cache.
 */
#include "ui/design/TemplateImage.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace corvel {

namespace {

// Decided by the file's suffix, not its content; other files go to Qt's raster image readers.
bool isSvg(const QString& path) {
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

// The largest centred rect with the proportions of `natural`: 24 x 12 into 48 x 48 becomes 48 x 24
// at y 12. An empty size has no proportions to keep, so it gets the whole rect.
QRectF fitted(const QSizeF& natural, const QRectF& into) {
    if (natural.isEmpty()) {
        return into;
    }
    const QSizeF scaled = natural.scaled(into.size(), Qt::KeepAspectRatio);
    return {into.x() + (into.width() - scaled.width()) / 2, into.y() + (into.height() - scaled.height()) / 2,
            scaled.width(), scaled.height()};
}

// Whatever changes the render must be part of the key, or one caller would get another's picture.
// The prefix keeps these entries apart from others in the shared cache.
QString cacheKey(const QString& path, QSize size, qreal ratio, const QColor& color) {
    return QStringLiteral("corvel.template|%1|%2x%3|%4|%5")
        .arg(path)
        .arg(size.width())
        .arg(size.height())
        .arg(ratio)
        .arg(color.rgba(), 8, 16);
}

} // namespace

QSizeF TemplateImage::naturalSize(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    if (isSvg(path)) {
        const QSvgRenderer renderer(path);
        // A valid SVG with an empty view box gives an empty size, in line with `pixmap`, which
        // refuses to draw it.
        return renderer.isValid() ? renderer.viewBoxF().size() : QSizeF();
    }
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead() || size.height() < 1 || size.width() < 1) {
        return {};
    }
    return size;
}

QPixmap TemplateImage::pixmap(const QString& path, QSize logicalSize, qreal devicePixelRatio,
                              const QColor& color) {
    if (logicalSize.isEmpty()) {
        return {};
    }
    const QString key = cacheKey(path, logicalSize, devicePixelRatio, color);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    // Rounded up so that a fractional ratio does not cut the edge: 15 at 1.25 is 18.75, hence 19
    // pixels.
    const QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter ends with this block, before the image is converted. The early returns
        // inside it cache nothing, so a file that failed is tried again on the next call.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF target(QPointF(0, 0), QSizeF(pixels));
        if (isSvg(path)) {
            QSvgRenderer renderer(path);
            if (!renderer.isValid() || renderer.viewBoxF().isEmpty()) {
                return {};
            }
            renderer.setAspectRatioMode(Qt::KeepAspectRatio);
            renderer.render(&painter, fitted(renderer.viewBoxF().size(), target));
        } else {
            const QImage source(path);
            if (source.isNull() || source.height() < 1) {
                return {};
            }
            painter.drawImage(fitted(source.size(), target), source);
        }
        // Keeps the alpha already drawn, multiplied by the colour's own: a half-covered pixel
        // under a colour at 50 % ends at 25 %.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(target, color);
    }
    QPixmap result = QPixmap::fromImage(image);
    // Set before the insert so that cached copies carry it too: 48 pixels at ratio 2 are drawn 24
    // wide.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

// Also false when `rect` rounds to an empty size, since `pixmap` then returns null.
bool TemplateImage::paint(QPainter& painter, const QRectF& rect, const QString& path, const QColor& color) {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(path, rect.size().toSize(), ratio, color);
    if (image.isNull()) {
        return false;
    }
    painter.drawPixmap(QPointF(rect.x() + (rect.width() - rect.size().toSize().width()) / 2,
                               rect.y() + (rect.height() - rect.size().toSize().height()) / 2),
                       image);
    return true;
}

QPixmap TemplateImage::tinted(const QPixmap& source, const QColor& color) {
    if (source.isNull()) {
        return source;
    }
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    // Carries the ratio over, so the tinted pixmap has the same logical size as its source.
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

} // namespace corvel
