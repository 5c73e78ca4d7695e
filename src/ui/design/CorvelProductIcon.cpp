/*
 * Finds an icon's artwork file, paints it tinted, and falls back to a symbol when that fails. The
 * static paint functions do the work for any painter; the widget only adds a fixed size and a
 * theme colour resolved on each paint. Nothing found is kept here, so each paint searches the
 * bundles again.
 */
#include "ui/design/CorvelProductIcon.h"

#include "foundation/AppResourceLocator.h"
#include "ui/design/CorvelAccessibility.h"
#include "ui/design/SymbolImage.h"
#include "ui/design/TemplateImage.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace corvel {

CorvelProductIcon::CorvelProductIcon(CorvelProductIconName name, qreal size, ThemeColor color,
                                     QWidget* parent)
    : QWidget(parent)
    , name_(name)
    , size_(size)
    , color_(color) {
    // Whole pixels that hold a fractional size: 14.5 gives a 15 x 15 widget.
    const int side = static_cast<int>(std::ceil(size_));
    setFixedSize(side, side);
    // The control that holds the icon carries the label.
    CorvelAccessibility::hide(this);
}

QString CorvelProductIcon::artworkPath(CorvelProductIconName name, const QList<ResourceBundle>& bundles) {
    const QString resource = QStringLiteral("CorvelProductIcon-") + rawValue(name);
    const QStringList candidates{QStringLiteral("icons/") + resource + QStringLiteral(".svg"),
                                 QStringLiteral("icons/") + resource + QStringLiteral(".png"),
                                 resource + QStringLiteral(".svg"), resource + QStringLiteral(".png")};
    // Bundles are the outer loop, so their order outranks the format: a PNG in the first bundle is
    // taken before an SVG in the second.
    for (const ResourceBundle& bundle : bundles) {
        for (const QString& relative : candidates) {
            const QString path = bundle.filePath(relative);
            if (QFileInfo(path).isFile()) {
                return path;
            }
        }
    }
    return {};
}

void CorvelProductIcon::paint(QPainter& painter, const QRectF& rect, CorvelProductIconName name,
                              const QColor& color) {
    paint(painter, rect, name, color, AppResourceLocator::bundles());
}

void CorvelProductIcon::paint(QPainter& painter, const QRectF& rect, CorvelProductIconName name,
                              const QColor& color, const QList<ResourceBundle>& bundles) {
    const QString artwork = artworkPath(name, bundles);
    // Both failures end at the symbol below: an empty path skips the decoding, and a false result
    // from the decoding falls through.
    if (!artwork.isEmpty() && TemplateImage::paint(painter, rect, artwork, color)) {
        return;
    }
    SymbolImage::paint(painter, rect, fallbackSymbolName(name), color);
}

QSize CorvelProductIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void CorvelProductIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Centres the exact size in the rounded-up widget: 14.5 in 15 starts at 0.25 on both axes.
    const QRectF square((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    paint(painter, square, name_, color_.resolve(palette()));
}

} // namespace corvel
