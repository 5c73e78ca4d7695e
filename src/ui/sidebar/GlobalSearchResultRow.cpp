/*
 * Paints a search result as a single button: a symbol on a rounded tile, a title over a subtitle,
 * and a small trailing symbol. All of it is drawn by hand in one paint pass, without child
 * widgets. The two lines are laid out once for a given width and reused by later paints, and are
 * shortened with an ellipsis when they don't fit.
 */
#include "ui/sidebar/GlobalSearchResultRow.h"

#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"
#include "ui/sidebar/GlobalSearchResultList.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvel {

GlobalSearchResultRow::GlobalSearchResultRow(const QString& symbol, bool accentTile, const QString& title,
                                             const QString& subtitle, const QString& trailingSymbol,
                                             QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(symbol)
    , accentTile_(accentTile)
    , title_(title)
    , subtitle_(subtitle)
    , trailingSymbol_(trailingSymbol)
    , titleFont_(textRoleFont(CorvelTextRole::control))
    , subtitleFont_(textRoleFont(CorvelTextRole::fine)) {
    // Has to be in place before assistive technology first asks about the row, which may be made
    // before any list is.
    GlobalSearchResultList::installAccessibility();
    setFixedHeight(kHeight);
    // The arrows and Tab bring the keys here from the search field; the ring shows where they are.
    setFocusPolicy(Qt::StrongFocus);
    KeyboardFocusRing::attach(this, 8);
    // The texts are painted rather than set on the button, so they have to be passed on to
    // accessibility here.
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    corvelClickableCursor(this);
}

void GlobalSearchResultRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const QColor muted = CorvelTheme::color(CorvelTheme::Role::textMuted, colors);
    // The 30 px tile is centred in the height; the inset of 8 on each side below leaves 14 px for
    // the symbol.
    const QRectF tile(8, (height() - 30) / 2.0, 30, 30);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 7, 7);
    painter.fillPath(tilePath, CorvelTheme::color(CorvelTheme::Role::surfaceRaised, colors));
    SymbolImage::paint(painter, tile.adjusted(8, 8, -8, -8), symbol_,
                       accentTile_ ? CorvelTheme::color(CorvelTheme::Role::accent, colors) : muted);
    const int left = 8 + 30 + 10;
    // Mirrors the left side: margin 8, trailing symbol 9, gap 10. A row 300 wide has its text from
    // 48 to 273, so 225 px are available.
    const int right = width() - 8 - 9 - 10;
    prepareTexts(right - left);
    const QFontMetrics titleMetrics(titleFont_);
    const QFontMetrics subtitleMetrics(subtitleFont_);
    // Both lines and the 2 px between them are centred as one block, so their position follows the
    // font heights.
    const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
    const int top = (height() - block) / 2;
    painter.setFont(titleFont_);
    painter.setPen(CorvelTheme::color(CorvelTheme::Role::text, colors));
    // Static text is placed by its top left corner, not its baseline. The painter's font must be
    // the one the text was prepared with, or it is laid out again.
    painter.drawStaticText(QPointF(left, top), titleText_);
    painter.setFont(subtitleFont_);
    painter.setPen(muted);
    painter.drawStaticText(QPointF(left, top + titleMetrics.height() + 2), subtitleText_);
    SymbolImage::paint(painter, QRectF(width() - 8 - 9, (height() - 9) / 2.0, 9, 9), trailingSymbol_, muted);
}

void GlobalSearchResultRow::prepareTexts(int available) {
    // Title, subtitle and fonts are set in the constructor, so the width alone decides whether the
    // prepared lines still hold.
    if (available == preparedWidth_) {
        return;
    }
    preparedWidth_ = available;
    const auto prepare = [available](QStaticText& line, const QString& text, const QFont& font) {
        line.setTextFormat(Qt::PlainText);
        // Starts from the full text each time, so a row that grows wider gets back the words an
        // earlier width cut off.
        line.setText(text);
        line.prepare(QTransform(), font);
        if (line.size().width() > available) {
            // A row narrower than 75 px leaves a negative width, which is raised to 0 here.
            line.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, available)));
            line.prepare(QTransform(), font);
        }
    };
    prepare(titleText_, title_, titleFont_);
    prepare(subtitleText_, subtitle_, subtitleFont_);
}

} // namespace corvel
