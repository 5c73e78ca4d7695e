/*
 * Sizes and draws the rows of the sidebar list, from headings and groups to notes and pending
 * meetings. paint() looks the row up in the model, applies the list's offset and opacity for it
 * and hands over to paintRow(), which picks background, symbol and text by kind. Hover, drop
 * target and the lifted row are asked of the list at each paint; what the delegate keeps is a
 * cache of laid-out texts, filled by laidOut() and drawn by drawElided(). paintRow() also accepts
 * a negative row index, for which hover, focus and drop marks are off.
 */
#include "ui/sidebar/SidebarLibraryDelegate.h"

#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"
#include "ui/shared/PendingMeetingStatusPresentation.h"
#include "ui/sidebar/SidebarLibraryList.h"
#include "ui/sidebar/SidebarLibraryModel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace corvel {

namespace {

using Kind = SidebarLibraryRow::Kind;
using Role = CorvelTheme::Role;

constexpr qreal kCornerRadius = 8;

void fillRow(QPainter& painter, const QRectF& rect, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    painter.fillPath(path, color);
}

void drawSymbol(QPainter& painter, const QRect& rect, const QString& name, const QColor& color) {
    // A row without a symbol passes an empty name, and nothing is painted for it.
    if (!name.isEmpty()) {
        SymbolImage::paint(painter, QRectF(rect), name, color);
    }
}

} // namespace

// Returns the text laid out for this font and width, elided if it is too wide. The reference
// points into the cache, and a later call may clear that, so it has to be used before the next
// text is asked for.
const QStaticText& SidebarLibraryDelegate::laidOut(const QString& text, const QFont& font, int width) const {
    // The width belongs in the key because it decides where the text is cut. The separators keep
    // the parts from running together: without them a font key ending in 1 with width 20 would
    // equal one ending in 12 with width 0.
    QString key = text;
    key += QChar(0x1f);
    key += font.key();
    key += QChar(0x1f);
    key += QString::number(width);
    if (const auto found = texts_.find(key); found != texts_.end()) {
        return found->second;
    }
    // Bounded: a long scroll through thousands of titles must not keep every one.
    if (texts_.size() >= kTextCacheLimit) {
        // The whole cache goes at once, so rows still in view are laid out again when they are
        // next drawn.
        texts_.clear();
    }
    QStaticText line;
    line.setTextFormat(Qt::PlainText);
    line.setText(text);
    // Lays the text out in the font it will be drawn with, so that size() below measures that font
    // and not the default one.
    line.prepare(QTransform(), font);
    if (line.size().width() > width) {
        // Reached when the full text is too wide, so texts that fit are not elided. A narrow,
        // indented row can leave a negative width, which is held at 0. The changed text needs its
        // own prepare().
        line.setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width)));
        line.prepare(QTransform(), font);
    }
    return texts_.insert_or_assign(std::move(key), std::move(line)).first->second;
}

void SidebarLibraryDelegate::drawElided(QPainter& painter, const QRect& rect, const QString& text,
                                        const QFont& font, const QColor& color,
                                        Qt::Alignment alignment) const {
    const QStaticText& line = laidOut(text, font, rect.width());
    const QSizeF size = line.size();
    // QRect::right() is the last pixel inside, hence the 1: a rect at x 10 and 20 wide has right()
    // 29 but ends at 30, and a text 8 wide then starts at 22.
    const qreal x = alignment.testFlag(Qt::AlignRight) ? rect.right() + 1 - size.width() : rect.left();
    const qreal y = rect.top() + (rect.height() - size.height()) / 2.0;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(x, y), line);
}

// The list is also the QObject parent and deletes the delegate along with itself, so the reference
// holds for as long as the delegate is in use.
SidebarLibraryDelegate::SidebarLibraryDelegate(SidebarLibraryList& list)
    : QStyledItemDelegate(&list)
    , list_(list) {}

QRect SidebarLibraryDelegate::moreMarkRect(const QRect& rowRect) {
    // In a row 200 wide from x 0, right() is 199 and the mark ends at 194, 6 short of the edge.
    // Group rows put their count here and swap it for the ellipsis under the pointer.
    return {rowRect.right() - 5 - kMoreMarkSide, rowRect.center().y() - kMoreMarkSide / 2 + 1, kMoreMarkSide,
            kMoreMarkSide};
}

QSize SidebarLibraryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = static_cast<Kind>(index.data(SidebarLibraryModel::KindRole).toInt());
    switch (kind) {
    case Kind::groupsHeading:
    case Kind::meetingsHeading:
        return {option.rect.width(), kHeadingHeight};
    case Kind::group:
    case Kind::groupEditor:
        return {option.rect.width(), kGroupRowHeight};
    case Kind::groupEmpty:
        return {option.rect.width(), kGroupEmptyHeight};
    // Notes, group notes, pending meetings, the show-more row and the empty text share the plain
    // row height.
    default:
        return {option.rect.width(), kRowHeight};
    }
}

void SidebarLibraryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const SidebarLibraryModel* model = list_.libraryModel();
    const SidebarLibraryRow* row = model != nullptr ? model->rowAt(index.row()) : nullptr;
    if (row == nullptr) {
        return;
    }
    // The dragged header is drawn by the list after every other row.
    if (index.row() == list_.liftedRow() && !list_.isPaintingLifted()) {
        return;
    }
    // The shift and the opacity below belong to this row alone; without the matching restore()
    // they would carry over to whatever the same painter draws next.
    painter->save();
    painter->translate(0, list_.rowOffset(index.row()));
    // Multiplied rather than set, so an opacity already on the painter still counts: 0.5 outside
    // and 0.5 for the row give 0.25.
    painter->setOpacity(painter->opacity() * list_.rowOpacity(index.row()));
    paintRow(*painter, option, *row, index.row(), index.data(Qt::DisplayRole).toString(),
             index.data(SidebarLibraryModel::SymbolRole).toString());
    painter->restore();
}

void SidebarLibraryDelegate::paintRow(QPainter& rowPainter, const QStyleOptionViewItem& option,
                                      const SidebarLibraryRow& shown, int rowIndex, const QString& text,
                                      const QString& symbol) const {
    QPainter* const painter = &rowPainter;
    const SidebarLibraryRow* const row = &shown;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const bool hovered = rowIndex >= 0 && list_.hoveredRow() == rowIndex;
    const bool focused = rowIndex >= 0 && (option.state & QStyle::State_HasFocus) != 0 && list_.hasFocus();
    // The hover tint eases in and out; the keyboard's current row shows it in full.
    const qreal tint = focused ? 1.0 : (rowIndex >= 0 ? list_.hoverAmount(rowIndex) : 0.0);
    // The indentation moves the left edge and leaves the right one, so nested rows stay in line on
    // the right. Backgrounds and marks are placed from this rect, so they follow.
    const QRect rowRect = option.rect.adjusted(row->indentation, 0, 0, 0);
    const QColor muted = CorvelTheme::color(Role::sidebarMuted, palette);
    const QColor ink = CorvelTheme::color(Role::sidebarText, palette);
    // Not const, because the note rows below shorten it on the right to keep the title clear of a
    // mark.
    QRect content = rowRect.adjusted(kLeadingPadding, 0, -kLeadingPadding, 0);

    switch (row->kind) {
    case Kind::groupsHeading:
    case Kind::meetingsHeading: {
        QColor headingColor = muted;
        headingColor.setAlphaF(0.82);
        drawElided(*painter, rowRect.adjusted(6, 0, -6, 0), text, textRoleFont(CorvelTextRole::badge),
                   headingColor, Qt::AlignBottom | Qt::AlignLeft);
        break;
    }
    case Kind::emptyText:
    case Kind::groupEmpty:
        drawElided(
            *painter, row->kind == Kind::groupEmpty ? rowRect.adjusted(9, 0, 0, 0) : content, text,
            textRoleFont(row->kind == Kind::groupEmpty ? CorvelTextRole::fine : CorvelTextRole::footnote),
            muted);
        break;
    case Kind::showMore: {
        if (tint > 0) {
            fillRow(*painter, rowRect, CorvelTheme::color(Role::sidebarRowHover, palette, tint));
        }
        drawSymbol(*painter, QRect(content.left() + 3, content.center().y() - 4, 9, 9), symbol, muted);
        drawElided(*painter, content.adjusted(24, 0, 0, 0), text, textRoleFont(CorvelTextRole::meta), muted);
        break;
    }
    case Kind::groupEditor:
        fillRow(*painter, rowRect, CorvelTheme::color(Role::sidebarRowActive, palette));
        // The name is not painted for an editor row, just its background and a symbol: the plain
        // folder when the row carries a group, the one with a plus when it does not.
        drawSymbol(*painter, QRect(content.left() + 2, content.center().y() - 6, 12, 12),
                   row->group ? QStringLiteral("folder") : QStringLiteral("folder.badge.plus"), muted);
        break;
    case Kind::group: {
        const bool dropTarget = rowIndex >= 0 && list_.dropTargetRow() == rowIndex;
        // The drop mark takes the place of the hover tint, so the two backgrounds are not laid
        // over each other.
        if (dropTarget) {
            fillRow(*painter, rowRect, CorvelTheme::color(Role::sidebarRowSelected, palette));
            painter->setPen(QPen(CorvelTheme::color(Role::accent, palette), 1));
            painter->drawRoundedRect(QRectF(rowRect).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                                     kCornerRadius);
        } else if (tint > 0) {
            fillRow(*painter, rowRect, CorvelTheme::color(Role::sidebarRowHover, palette, tint));
        }
        drawSymbol(*painter, QRect(content.left() + 2, content.center().y() - 6, 12, 12), symbol, muted);
        const QRect mark = moreMarkRect(rowRect);
        // The name starts 24 in and ends 4 before the mark: with content.left() at 10 and the mark
        // at 170 it runs from 34 to 166. The room is kept whether or not the pointer is there, so
        // hovering does not change where the name is cut.
        drawElided(
            *painter,
            QRect(content.left() + 24, content.top(), mark.left() - content.left() - 28, content.height()),
            text, textRoleFont(CorvelTextRole::compactControl), ink);
        if (hovered) {
            drawSymbol(*painter, mark.adjusted(4, 4, -4, -4), QStringLiteral("ellipsis"), muted);
        } else {
            // Widened by 8 to the left to give longer numbers room; right alignment keeps the last
            // digit at the mark's edge.
            drawElided(*painter, mark.adjusted(-8, 0, 0, 0), QString::number(row->count),
                       textRoleFont(CorvelTextRole::fineLabel), muted, Qt::AlignVCenter | Qt::AlignRight);
        }
        break;
    }
    case Kind::note:
    case Kind::groupNote:
    case Kind::pendingMeeting: {
        // Selection comes first: a selected row under the pointer keeps its active background and
        // gets no hover tint.
        if (row->isSelected) {
            fillRow(*painter, rowRect, CorvelTheme::color(Role::sidebarRowActive, palette));
        } else if (tint > 0) {
            fillRow(*painter, rowRect, CorvelTheme::color(Role::sidebarRowHover, palette, tint));
        }
        const bool inGroup = row->kind == Kind::groupNote;
        const CorvelTextRole selectedRole =
            inGroup ? CorvelTextRole::caption : CorvelTextRole::compactControl;
        const CorvelTextRole plainRole = inGroup ? CorvelTextRole::footnote : CorvelTextRole::meta;
        const QFont font = textRoleFont(row->isSelected ? selectedRole : plainRole);
        // The status symbol takes the right end here and rules out the ellipsis, even under the
        // pointer. A row of this kind without its meeting is drawn like a note.
        if (row->kind == Kind::pendingMeeting && row->pendingMeeting) {
            const PendingMeetingStatusPresentation status =
                PendingMeetingStatusPresentation::of(*row->pendingMeeting, list_.defaults());
            const QRect markRect(content.right() - 16, content.center().y() - 8, 16, 16);
            drawSymbol(*painter, markRect.adjusted(2, 2, -2, -2), status.symbol,
                       CorvelTheme::color(status.tint, palette));
            // With content.right() at 190 the mark starts at 174 and the title now stops at 167.
            content.setRight(markRect.left() - 7);
        } else if (hovered) {
            // The title gives up this room under the pointer alone, so a long one is cut shorter
            // while hovered. The width is part of the cache key, so both forms can be kept.
            content.setRight(rowRect.right() - 27);
            drawSymbol(*painter, moreMarkRect(rowRect).adjusted(4, 4, -4, -4), QStringLiteral("ellipsis"),
                       muted);
        }
        drawElided(*painter, content, text, font,
                   row->isSelected ? ink : CorvelTheme::color(Role::sidebarText, palette));
        break;
    }
    }
    painter->restore();
}

} // namespace corvel
