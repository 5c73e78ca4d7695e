/*
 * Measures and paints one banner row: an icon at the left and wrapped text beside it, inside a
 * rounded box. height() and paint() both lay the text out through bannerTextBounds(), so the
 * reserved height fits the drawn text as long as both are given the same width. Nothing is kept
 * between calls.
 */
#include "ui/detail/TimestampUnavailableBanner.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/SymbolImage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace corvel {

namespace {

QFont bannerFont() {
    return textRoleFont(CorvelTextRole::meta);
}

// Width left after both paddings, the icon and the gap: a row 348 wide leaves 348 - 24 - 14 - 10 =
// 300. The floor of 1 keeps the wrapping rectangle valid in a very narrow row.
qreal bannerTextWidth(qreal width) {
    using Banner = TimestampUnavailableBanner;
    return std::max<qreal>(1, width - 2 * Banner::kPadding - Banner::kIconSide - Banner::kSpacing);
}

QRectF bannerTextBounds(const QString& text, qreal width) {
    // The huge height means that only the width limits the layout, so the result holds every
    // wrapped line.
    return QFontMetricsF(bannerFont())
        .boundingRect(QRectF(0, 0, bannerTextWidth(width), 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
}

} // namespace

qreal TimestampUnavailableBanner::height(const QString& text, qreal width) {
    return 2 * kPadding + std::max(kIconSide, bannerTextBounds(text, width).height());
}

void TimestampUnavailableBanner::paint(QPainter& painter, const QRectF& rect, const QString& text,
                                       const QPalette& palette) {
    using Role = CorvelTheme::Role;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBox{rect, kRadius, CorvelTheme::color(Role::muted, palette),
               CorvelTheme::color(Role::border, palette), 1}
        .paint(painter);
    const QColor ink = CorvelTheme::color(Role::textMuted, palette);
    const qreal contentHeight = rect.height() - 2 * kPadding;
    SymbolImage::paint(painter,
                       QRectF(rect.left() + kPadding, rect.top() + kPadding + (contentHeight - kIconSide) / 2,
                              kIconSide, kIconSide),
                       QStringLiteral("clock.badge.questionmark"), ink);
    // Icon and text are centred separately in the content height, whichever is taller.
    const QRectF bounds = bannerTextBounds(text, rect.width());
    painter.setPen(ink);
    painter.setFont(bannerFont());
    painter.drawText(QRectF(rect.left() + kPadding + kIconSide + kSpacing,
                            rect.top() + kPadding + (contentHeight - bounds.height()) / 2,
                            bannerTextWidth(rect.width()), bounds.height()),
                     Qt::TextWordWrap | Qt::AlignLeft, text);
    painter.restore();
}

} // namespace corvel
