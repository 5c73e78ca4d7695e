#include "ui/sidebar/GlobalSearchResultRow.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/SymbolImage.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

GlobalSearchResultRow::GlobalSearchResultRow(const QString& symbol, bool accentTile, const QString& title,
                                             const QString& subtitle, const QString& trailingSymbol,
                                             QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(symbol)
    , accentTile_(accentTile)
    , title_(title)
    , subtitle_(subtitle)
    , trailingSymbol_(trailingSymbol) {
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    corvelClickableCursor(this);
}

void GlobalSearchResultRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor muted = CorvelTheme::color(CorvelTheme::Role::textMuted, colors);
    const QRectF tile(8, (height() - 30) / 2.0, 30, 30);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 7, 7);
    painter.fillPath(tilePath, CorvelTheme::color(CorvelTheme::Role::surfaceRaised, colors));
    SymbolImage::paint(painter, tile.adjusted(8, 8, -8, -8), symbol_,
                       accentTile_ ? CorvelTheme::color(CorvelTheme::Role::accent, colors) : muted);
    const int left = 8 + 30 + 10;
    const int right = width() - 8 - 9 - 10;
    const QFont titleFont = CorvelTypography::text(13, QFont::Medium);
    const QFont subtitleFont = CorvelTypography::text(10, QFont::Normal);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
    const int top = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(CorvelTheme::color(CorvelTheme::Role::text, colors));
    painter.drawText(QRect(left, top, right - left, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, right - left));
    painter.setFont(subtitleFont);
    painter.setPen(muted);
    painter.drawText(QRect(left, top + titleMetrics.height() + 2, right - left, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, right - left));
    SymbolImage::paint(painter, QRectF(width() - 8 - 9, (height() - 9) / 2.0, 9, 9), trailingSymbol_, muted);
}

} // namespace corvel
