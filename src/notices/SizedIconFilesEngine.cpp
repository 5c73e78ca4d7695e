/*
 * Serves an icon from a table of image files keyed by their side in pixels. actualSize() settles
 * the square side to deliver, pixmap() loads the matching file through the shared pixmap cache and
 * scales it if needed, and paint() asks for device pixels and centres the result.
 */
#include "notices/SizedIconFilesEngine.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <iterator>

namespace corvel {

SizedIconFilesEngine::SizedIconFilesEngine(QMap<int, QString> files)
    : files_(std::move(files)) {}

QMap<int, QString>::const_iterator SizedIconFilesEngine::fileFor(int side) const {
    // With files of 16, 32 and 48, a side of 20 finds 32, while 64 finds nothing large enough and
    // falls back to 48.
    const auto fitting = files_.lowerBound(side);
    return fitting != files_.cend() ? fitting : std::prev(files_.cend());
}

QSize SizedIconFilesEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    if (files_.isEmpty() || size.isEmpty()) {
        return {};
    }
    // The file's side caps the result, so an icon is not enlarged: with 48 as the largest file, a
    // request for 64x80 gives 48, and 20x24 gives 20.
    const int side =
        std::min({size.width(), size.height(), fileFor(std::min(size.width(), size.height())).key()});
    return {side, side};
}

QPixmap SizedIconFilesEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    const QSize actual = actualSize(size, mode, state);
    if (actual.isEmpty()) {
        return {};
    }
    const QString& path = fileFor(actual.width()).value();
    // The key holds no size, since the image is cached as loaded and serves requests of different
    // sizes.
    const QString cacheKey = QStringLiteral("corvel-icon-file:") + path;
    QPixmap image;
    if (!QPixmapCache::find(cacheKey, &image)) {
        if (!image.load(path)) {
            return {};
        }
        QPixmapCache::insert(cacheKey, image);
    }
    if (image.size() == actual) {
        return image;
    }
    return image.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void SizedIconFilesEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1;
    QPixmap drawn = pixmap(QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)), mode, state);
    if (drawn.isNull()) {
        return;
    }
    // At a ratio of 2, a 24-unit rectangle asked for 48 pixels; setting the ratio makes them cover
    // 24 units again.
    drawn.setDevicePixelRatio(ratio);
    const QSizeF shown = drawn.deviceIndependentSize();
    painter->drawPixmap(QPointF(rect.x() + (rect.width() - shown.width()) / 2,
                                rect.y() + (rect.height() - shown.height()) / 2),
                        drawn);
}

QList<QSize> SizedIconFilesEngine::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (const int side : files_.keys()) {
        sizes.append(QSize(side, side));
    }
    return sizes;
}

QString SizedIconFilesEngine::key() const {
    return QStringLiteral("SizedIconFilesEngine");
}

QIconEngine* SizedIconFilesEngine::clone() const {
    return new SizedIconFilesEngine(files_);
}

bool SizedIconFilesEngine::isNull() {
    return files_.isEmpty();
}

} // namespace corvel
