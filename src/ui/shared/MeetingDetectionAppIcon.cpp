/*
 * Paints a square tile in layers: a filled rounded box, then the app's picture or a fallback
 * symbol, then the border. All measures come from metrics for the tile's size. The picture has one
 * of two sources, fixed by the constructor used: a resolver asked during painting, or an icon
 * stored in the tile. Either may yield nothing, and the symbol for the app's kind then takes its
 * place.
 */
#include "ui/shared/MeetingDetectionAppIcon.h"

#include "ui/design/CorvelAccessibility.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include "detection/MeetingDetectionApplicationResolver.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// From this side length on, the picture gets the wide inset of 8 instead of 2.
constexpr qreal kLargeTile = 44;

} // namespace

MeetingDetectionAppIcon::MeetingDetectionAppIcon(const MeetingDetectionApp& app, qreal size,
                                                 const MeetingDetectionApplicationResolver* resolver,
                                                 QWidget* parent)
    : QWidget(parent)
    , app_(app)
    , size_(size)
    , resolver_(resolver) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    CorvelAccessibility::hide(this);
}

// Passes a null resolver on, which makes paintEvent use the stored icon.
MeetingDetectionAppIcon::MeetingDetectionAppIcon(const MeetingDetectionApp& app, qreal size, QIcon icon,
                                                 QWidget* parent)
    : MeetingDetectionAppIcon(app, size, nullptr, parent) {
    icon_ = std::move(icon);
}

// The lower bounds keep small tiles legible. A side of 44 gives a radius of 10.12, an inset of 8
// and a symbol of 18.48; a side of 20 gives 6, 2 and 12, where both bounds apply.
MeetingDetectionAppIcon::Metrics MeetingDetectionAppIcon::metrics(qreal size) {
    return {std::max(size * 0.23, 6.0), size >= kLargeTile ? 8.0 : 2.0, std::max(size * 0.42, 12.0)};
}

QString MeetingDetectionAppIcon::fallbackSymbol(MeetingDetectionAppKind kind) {
    return kind == MeetingDetectionAppKind::browser ? QStringLiteral("globe") : QStringLiteral("video.fill");
}

// A tile with a resolver looks the new app up at its next paint; a tile made with an icon shows
// the symbol from now on.
void MeetingDetectionAppIcon::setApp(const MeetingDetectionApp& app) {
    app_ = app;
    // An icon given with the tile was the former app's.
    icon_ = QIcon();
    update();
}

QSize MeetingDetectionAppIcon::sizeHint() const {
    // Rounded up so that a fractional size is not cut off: 20.5 asks for 21, and paintEvent
    // centres the box in the spare half.
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void MeetingDetectionAppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Metrics tile = metrics(size_);
    const QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    RoundedBox{box, tile.cornerRadius, CorvelTheme::color(Role::surfaceRaised, palette()), Qt::transparent, 0}
        .paint(painter);

    const QIcon icon = resolver_ != nullptr ? resolver_->icon(app_) : icon_;
    const QRectF inner = box.adjusted(tile.imageInset, tile.imageInset, -tile.imageInset, -tile.imageInset);
    const qreal ratio = devicePixelRatioF();
    // A tile with a side of 4 or less has no room left inside its insets, so no pixmap is
    // requested and the symbol is drawn.
    const QPixmap picture = icon.isNull() || inner.isEmpty()
                                ? QPixmap()
                                : icon.pixmap(QSize(static_cast<int>(std::ceil(inner.width())),
                                                    static_cast<int>(std::ceil(inner.height()))),
                                              ratio);
    if (!picture.isNull()) {
        // Scaled to fit, centred.
        const QSizeF natural = picture.deviceIndependentSize();
        // The pixmap may come in another size or shape than requested. One of 32 by 16 in a 28 by
        // 28 area becomes 28 by 14.
        const QSizeF fitted = natural.scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        // The target is in logical units, but the source rectangle is in the pixmap's own pixels,
        // which are more numerous on a high-density screen.
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    } else {
        const qreal side = tile.symbolSize;
        SymbolImage::paint(painter,
                           QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                           fallbackSymbol(app_.kind), CorvelTheme::color(Role::textMuted, palette()));
    }
    // Drawn last so that the picture cannot cover the tile's edge.
    RoundedBox{box, tile.cornerRadius, Qt::transparent, CorvelTheme::color(Role::border, palette()), 1}.paint(
        painter);
}

} // namespace corvel
