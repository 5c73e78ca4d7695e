#pragma once

#include "notes/MeetingNotesScope.h"

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <memory>

namespace corvel {

class AsyncClock;
class MeetingNotesHomeListModel;
class UserDefaults;

// Paints the home list's rows: day and pending headers, the message lines, note rows (title,
// metadata, time, the ⋯ mark) and pending rows (state box, title, state line, badge), with the raised
// background under the hovered row. Sizes follow the text faces; nothing is laid out per row beyond
// text metrics. A note row's texts are shaped and elided once and kept while the row stays the same,
// so that a hover or focus change repaints it without laying its text out again. Main thread.
class MeetingNotesHomeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kPaddingH = 10;
    static constexpr int kPaddingV = 9;
    static constexpr int kSpacing = 13;
    static constexpr int kLineSpacing = 3;
    static constexpr int kRowGap = 2;
    static constexpr int kSectionGap = 28;
    static constexpr int kHeaderGap = 8;
    static constexpr int kTimeTrailing = 34;
    static constexpr int kMenuSide = 22;
    static constexpr int kMenuTrailing = 10;
    static constexpr int kIconBox = 36;
    static constexpr int kRowRadius = 11;
    static constexpr int kMinimumSpacer = 20;

    // What every row's drawing reads from the list.
    struct State {
        QString hoveredID;
        bool isMutatingNote = false;
        QString timePattern;
    };

    MeetingNotesHomeRowDelegate(const MeetingNotesHomeListModel& model, const State& state,
                                const UserDefaults& defaults, const AsyncClock& clock,
                                QObject* parent = nullptr);
    ~MeetingNotesHomeRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The drawn row inside the item's rectangle (without the gaps).
    QRect rowRect(const QRect& itemRect, const QModelIndex& index) const;
    // The ⋯ area of a note row.
    QRect menuRect(const QRect& itemRect, const QModelIndex& index) const;
    // The texts a note row shows, for painting and for the spoken row.
    QString metadataText(int row) const;
    QString timeText(int row) const;
    QString pendingSubtitle(int row) const;
    // The width the message lines wrap at.
    void setContentWidth(int width) { contentWidth_ = width; }
    // Forgets the note rows' shaped texts; for a change the model does not signal (language, time
    // pattern).
    void forgetTexts() const { noteTexts_.clear(); }
    // A line of `text` as a note row draws it in `font`: prepared, and elided to `width` as
    // QFontMetrics::elidedText would elide it.
    static QStaticText elidedLine(const QString& text, const QFont& font, int width);

private:
    // A note row's texts as painted at one row width.
    struct NoteTexts {
        int rowWidth = -1;
        QStaticText time;
        int timeWidth = 0;
        QStaticText title;
        QStaticText metadata;
        int metadataWidth = 0;
    };
    const NoteTexts& noteTexts(const QModelIndex& index, const QRect& inner) const;

    void paintNote(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintPending(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintHeader(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintMessage(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    int messageHeight(const QString& text) const;

    const MeetingNotesHomeListModel& model_;
    const State& state_;
    const UserDefaults& defaults_;
    const AsyncClock& clock_;
    QFont titleFont_;
    QFont metaFont_;
    QFont timeFont_;
    QFont headerFont_;
    // Every row's height is made of these; a layout of thousands of rows reads them without metrics.
    int titleLineHeight_;
    int metaLineHeight_;
    int headerLineHeight_;
    int contentWidth_ = 600;
    // By row, for the rows painted since the model last changed; bounded by kTextCacheRows.
    mutable QHash<int, NoteTexts> noteTexts_;
};

} // namespace corvel
