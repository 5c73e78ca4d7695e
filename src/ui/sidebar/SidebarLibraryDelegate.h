#pragma once

#include <QStyledItemDelegate>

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

    // Where the "more" mark of a row drawn in `rowRect` lies.
    static QRect moreMarkRect(const QRect& rowRect);

private:
    SidebarLibraryList& list_;
};

} // namespace corvel
