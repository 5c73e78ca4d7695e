#pragma once

#include "notes/MeetingNoteItem.h"
#include "ui/settings/HiddenMeetingCard.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace corvel {

class MediumDateTimeFormatter;
class UserDefaults;

// The hidden meetings, one card each, top to bottom 12 apart, as tall as every card together but
// with cards made only for the rows in view (at once) and half a view above and below it (a few a
// turn after): scrolling reuses the cards that left for the rows that came in. Rows never shown stand at a
// height foreseen from the length of their title and preview; a row is measured when its card is made and
// keeps that height.
//
// The keyboard reaches every row: the first and the last row and the rows around the focused card
// always have cards, the cards follow the control before the column in tab order, and the column
// follows focus and scrolling of every scroll area that holds it. Main thread.
class HiddenMeetingCardColumn : public QWidget {
    Q_OBJECT

public:
    using ActionsFor = std::function<HiddenMeetingCard::Actions(const MeetingNoteItem&)>;

    static constexpr int kSpacing = 12;
    // At most this many rows get cards at once, however tall the view.
    static constexpr int kMostCards = 160;

    // `formatter` and `defaults` are not owned and outlive the column.
    HiddenMeetingCardColumn(const MediumDateTimeFormatter& formatter, const UserDefaults& defaults,
                            ActionsFor actionsFor, QWidget* parent = nullptr);

    // Shows `notes` in their order. The card holding focus keeps it, showing the same meeting while
    // that is listed, else the one now in its place.
    void setNotes(const QList<MeetingNoteItem>& notes);
    void setMutating(bool mutating);
    // Every card reads its texts again and every row is measured again.
    void retranslate();

    qsizetype rowCount() const { return notes_.size(); }
    // The cards made now, top to bottom.
    QList<HiddenMeetingCard*> cards() const;
    std::optional<qsizetype> rowOf(const HiddenMeetingCard* card) const;
    // Where `row` stands in the column.
    QRect rowRect(qsizetype row) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a card needs, measured once per width on a card never shown.
    struct Foreseen {
        int plain = 0;
        int onePreviewLine = 0;
        int titleLine = 0;
        int titleChar = 0;
        int titleWidth = 0;
        int previewLine = 0;
        int previewChar = 0;
        int previewWidth = 0;
    };

    // Rows in view get their cards at once; those near it (half a view above and below) a few at a
    // time in the turns of the loop after, so a jump never binds a few screens of cards in one turn.
    enum class Reach { inView, nearby };

    void place(Reach reach = Reach::inView);
    static int nearMargin(const QRect& area);
    // True when a row measured differently from what it was foreseen at.
    bool placeOnce(const QRect& area, Reach reach);
    void takeNewWidth();
    void foresee();
    int foreseenHeight(const MeetingNoteItem& note) const;
    void rebuildHeights();
    void recomputeTops();
    void applyHeight();
    QRect visibleArea() const;
    std::optional<qsizetype> focusedRow() const;
    // The rows within `margin` of `area`, the first and the last, and those around the focused card.
    QList<qsizetype> wantedRows(const QRect& area, int margin) const;
    HiddenMeetingCard* cardFor(qsizetype row);
    bool measure(qsizetype row, HiddenMeetingCard* card);
    void release(HiddenMeetingCard* card);
    void chainTabOrder();
    QWidget* controlBefore() const;
    void watchAncestors();

    const MediumDateTimeFormatter& formatter_;
    const UserDefaults& defaults_;
    ActionsFor actionsFor_;
    bool mutating_ = false;
    bool placing_ = false;

    QList<MeetingNoteItem> notes_;
    QList<QString> ids_;
    QList<int> heights_;
    // tops_[row] is where the row starts; tops_[rowCount()] is past the last row and its spacing.
    QList<int> tops_;
    struct Measured {
        int height = 0;
        // A hash of the texts it was measured with.
        size_t texts = 0;
    };

    // Heights of rows measured at `measuredWidth_`, by note id, kept across listings.
    QHash<QString, Measured> measured_;
    int measuredWidth_ = -1;
    Foreseen foreseen_;
    HiddenMeetingCard* probe_ = nullptr;

    std::map<qsizetype, HiddenMeetingCard*> shown_;
    QList<HiddenMeetingCard*> spare_;
    QList<HiddenMeetingCard*> chained_;
    QList<QPointer<QWidget>> watched_;
    QTimer nearby_;
};

} // namespace corvel
