#pragma once

#include <QHashFunctions>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>

#include "ui/sidebar/SidebarLibraryRow.h"

#include <unordered_map>

namespace corvel {

class SidebarLibraryList;

// Paints the library's rows: section headings, group headers with their count or, while hovered,
// the "more" mark, note and pending-meeting rows on the sidebar's rounded row backgrounds, the
// show-more control and the empty texts. Row heights are the sidebar's fixed ones.
class SidebarLibraryDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 28;
    static constexpr int kGroupRowHeight = 31;
    static constexpr int kHeadingHeight = 24;
    static constexpr int kGroupEmptyHeight = 26;
    static constexpr int kMoreMarkSide = 20;
    static constexpr int kLeadingPadding = 9;

    explicit SidebarLibraryDelegate(SidebarLibraryList& list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws `row` in `option.rect` with its text and symbol: a row of the list (`rowIndex`), or, with
    // `rowIndex` -1, one that left the list and fades out (no hover, focus or drop look).
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const SidebarLibraryRow& row,
                  int rowIndex, const QString& text, const QString& symbol) const;

    // Where the "more" mark of a row drawn in `rowRect` lies.
    static QRect moreMarkRect(const QRect& rowRect);

private:
    static constexpr std::size_t kTextCacheLimit = 2048;
    struct TextKeyHash {
        std::size_t operator()(const QString& key) const noexcept { return qHash(key); }
    };

    // A row's text laid out once for a font and width, cut at the tail when too long: repaints (hover,
    // scroll, a changed row) draw it again without shaping it anew.
    const QStaticText& laidOut(const QString& text, const QFont& font, int width) const;
    void drawElided(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                    const QColor& color, Qt::Alignment alignment = Qt::AlignVCenter | Qt::AlignLeft) const;

    SidebarLibraryList& list_;
    mutable std::unordered_map<QString, QStaticText, TextKeyHash> texts_;
};

} // namespace corvel
