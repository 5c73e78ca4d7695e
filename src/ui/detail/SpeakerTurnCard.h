#pragma once

#include "ui/detail/TranscriptTableRow.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace corvel {

// One speaker turn laid out for a width: the speaker's dot, the name and the turn's time on the header
// line, and the turn's text below with the search matches painted into it (the selected match in the
// accent with an underline, the others in yellow). The active turn is tinted. The text is laid out as
// written, never read as markup. Coordinates are the card's own, (0, 0) its top left.
//
// A text longer than kImmediateLength is laid out a few lines at a time: the lines of a run with no
// place to break (50,000 `*` and `[`) each look ahead to its end, so such a text would hold the window
// for hundreds of milliseconds at once. The card then starts with the lines that fit in kStepBudget and
// is finished by `layOutMore` on later turns; until then its height and its painted text are the lines
// laid out so far. Once finished its lines are exactly those of the single layout of the whole text.
//
// Such a text is also laid out as consecutive layouts of at most kPieceLength units rather than one:
// a layout shapes a whole run of one script when its first line is made, and the run of 50,000
// characters would take that one step alone. Each piece's last line, whose break the rest of the text
// decides, is left to the next piece, which starts where that line starts; so the lines, their
// positions and the text positions are those of one layout, and the cut is the layout's alone (the
// turn's text, its selection and its matches are the whole text's). Main thread.
class SpeakerTurnCard {
public:
    // A text up to this many UTF-16 units is laid out whole at once, whatever it takes.
    static constexpr qsizetype kImmediateLength = 4096;
    // What a longer text is given at once, and by each later step unless told otherwise.
    static constexpr std::chrono::milliseconds kStepBudget{6};
    // The most a longer text's layouts hold each, in UTF-16 units.
    static constexpr qsizetype kPieceLength = 2048;

    static constexpr qreal kPaddingX = 8;
    static constexpr qreal kPaddingY = 7;
    static constexpr qreal kDotSide = 7;
    static constexpr qreal kDotTop = 5;
    static constexpr qreal kDotSpacing = 9;
    static constexpr qreal kHeaderSpacing = 8;
    static constexpr qreal kLineGap = 2;
    static constexpr qreal kRadius = 8;
    static constexpr qreal kTimePaddingX = 6;
    static constexpr qreal kTimePaddingY = 3;
    static constexpr qreal kActiveOpacity = 0.07;

    // `row` is a turn row; `width` the card's width; the palette picks the match colours.
    SpeakerTurnCard(const TranscriptTableRow& row, qreal width, const QPalette& palette);
    ~SpeakerTurnCard();
    SpeakerTurnCard(const SpeakerTurnCard&) = delete;
    SpeakerTurnCard& operator=(const SpeakerTurnCard&) = delete;

    // Lays the card out again for another width. The shaped text is kept, so this costs the line
    // breaking alone: what a width change needs for every card on screen. A long text starts again
    // and is laid out over steps as when the card was made.
    void setWidth(qreal width);
    // Whether every line of the text is laid out.
    bool isLaidOut() const { return !textInLayout_; }
    // Lays out more lines of the text, at least one, until `budget` is spent; true once it is all laid
    // out.
    bool layOutMore(std::chrono::nanoseconds budget);

    const TranscriptTableRow& row() const { return row_; }
    qreal width() const { return width_; }
    qreal height() const { return height_; }
    // Empty when the turn has no time.
    QRectF timeRect() const { return timeRect_; }
    QRectF textRect() const { return textRect_; }
    QString clockText() const { return clock_; }

    // Paints at `origin`, tinted by `activeOpacity` (0 for none), with the characters `selection`
    // (start, end in UTF-16 units of the text) shown selected.
    void paint(QPainter& painter, const QPointF& origin, const QPalette& palette, qreal activeOpacity,
               std::optional<std::pair<int, int>> selection = std::nullopt) const;
    // The text position nearest to `point` (card coordinates).
    int textPositionAt(const QPointF& point) const;
    // The match formats of the text as painted (test view of what the reader sees).
    QList<QTextLayout::FormatRange> textFormats() const;
    // The text as laid out: the turn's text as written, line breaks aside.
    QString shownText() const;

    // One of eight colours, the same in both looks; any index (negative too) picks one.
    static QColor speakerColor(int index);
    // The time a turn shows and seeks to: its start, else its end.
    static std::optional<double> displayTime(const SpeakerTurn& turn);
    // Whether `length` UTF-16 units from `location` lie in `text` without cutting a surrogate pair.
    static bool rangeFits(const QString& text, qsizetype location, qsizetype length);
    static QList<QTextLayout::FormatRange> matchFormats(const QString& text,
                                                        const QList<TranscriptSearchMatch>& matches,
                                                        const std::optional<QString>& selectedID,
                                                        const QPalette& palette);
    // The text with line breaks the layout understands, keeping every UTF-16 offset.
    static QString displayText(const QString& text);

private:
    // A stretch of the text in a layout of its own: `start` its first unit in the text, `top` its first
    // line's place in the text's column, `lines` the lines it shows (a piece's last line may belong to
    // the next) and `height` theirs.
    struct Piece {
        std::unique_ptr<QTextLayout> layout;
        qsizetype start = 0;
        qreal top = 0;
        int lines = 0;
        qreal height = 0;
    };

    void layOut();
    // Makes the layout of the piece from nextStart_ and begins its lines.
    void beginPiece();
    // Ends the piece being laid out after the line just made; true when that line is left to the next.
    bool endPiece(QTextLine& line);
    qreal columnWidth() const;
    void beginText();
    // Adds lines while `budget` lasts (at least one); an unbounded budget lays out the rest.
    void continueText(std::optional<std::chrono::nanoseconds> budget);
    void placeText();

    TranscriptTableRow row_;
    qreal width_;
    qreal height_ = 0;
    QString clock_;
    QSizeF timeSize_;
    QRectF timeRect_;
    QRectF nameRect_;
    QRectF textRect_;
    qreal headerHeight_ = 0;
    qreal textHeight_ = 0;
    bool textInLayout_ = false;
    bool pieceInLayout_ = false;
    int lineCount_ = 0;
    Qt::LayoutDirection direction_ = Qt::LeftToRight;
    qsizetype nextStart_ = 0;
    QString shown_;
    QList<QTextLayout::FormatRange> formats_;
    std::unique_ptr<QTextLayout> clockLine_;
    std::unique_ptr<QTextLayout> name_;
    std::vector<Piece> pieces_;
};

} // namespace corvel
