#pragma once

#include "ui/detail/SpeakerTurnCard.h"
#include "ui/detail/TranscriptTableRow.h"

#include <QAbstractItemDelegate>
#include <QCache>
#include <QPalette>

#include <functional>
#include <optional>
#include <set>

class QTimer;

namespace corvel {

class SpeakerTranscriptRowModel;

// Paints and measures the rows of the speaker transcript: turn cards in a reading column of at most
// 720 pixels centred in wide views, the banner of a transcript without times, the error line and the
// closing spacer. Laid-out cards are kept for the rows last painted or measured (the visible rows and
// a margin) and rebuilt when what they show changes; a new width only breaks their lines again. A card
// whose long text is laid out over several steps (see SpeakerTurnCard) is finished here on the turns
// that follow, a step each, and told by `cardLaidOut` so that its row is measured again. Main thread.
class SpeakerTurnDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    static constexpr int kCachedRows = 256;
    static constexpr int kReadingWidth = 720;
    static constexpr int kMinimumPadding = 14;
    static constexpr int kFirstRowTop = 4;
    static constexpr qreal kErrorTop = 8;

    // How strongly a turn is tinted (0 to 1 of the active tint) and which characters are selected.
    using ActiveProgress = std::function<qreal(qsizetype turnIndex, bool isActive)>;
    using TextSelection = std::function<std::optional<std::pair<int, int>>(int row)>;

    explicit SpeakerTurnDelegate(const SpeakerTranscriptRowModel& model, QObject* parent = nullptr);

    void setActiveProgress(ActiveProgress progress) { activeProgress_ = std::move(progress); }
    void setTextSelection(TextSelection selection) { textSelection_ = std::move(selection); }
    void setWarningText(const QString& text);

    // The side padding of a row `width` wide.
    static int horizontalPadding(int width);
    // The row's height at `width`: rounded up, at least 1.
    int rowHeight(int row, int width, const QPalette& palette) const;
    // The card of a turn row at `width`, laid out (cached); null for other rows.
    const SpeakerTurnCard* card(int row, int width, const QPalette& palette) const;
    // Where the card of a row starts, in the row's coordinates.
    static QPointF cardOrigin(const TranscriptTableRow& row, int width);
    // How many cards were laid out so far (test view of the cache).
    int layoutCount() const { return layoutCount_; }
    // Whether a card of a row shown or measured is still being laid out.
    bool isLayingOut() const { return !growing_.empty(); }

Q_SIGNALS:
    // The card of `row` has every line of its text laid out: its height is final.
    void cardLaidOut(int row);

public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Entry {
        int width = 0;
        bool dark = false;
        std::unique_ptr<SpeakerTurnCard> card;
    };

    qreal contentHeight(const TranscriptTableRow& row, int width, const QPalette& palette) const;
    qreal errorHeight(const QString& text, qreal width) const;
    void paintError(QPainter& painter, const QRectF& rect, const QString& text,
                    const QPalette& palette) const;
    void noteGrowing(int row, const SpeakerTurnCard& card) const;
    void layOutStep();

    const SpeakerTranscriptRowModel& model_;
    mutable QCache<int, Entry> cards_;
    mutable int layoutCount_ = 0;
    // Rows whose cached card is not laid out whole yet.
    mutable std::set<int> growing_;
    QTimer* step_;
    ActiveProgress activeProgress_;
    TextSelection textSelection_;
    QString warningText_;
};

} // namespace corvel
