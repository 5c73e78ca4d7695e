#pragma once

#include "notes/TranscriptSearchMatch.h"
#include "ui/design/CorvelReadingColumnTextView.h"

#include <QList>
#include <QString>
#include <QTextCursor>

#include <optional>
#include <vector>

namespace corvel {

class TranscriptScrollObserver;

// A long note text (a plain transcript, an older note's text) shown read-only and selectable in the
// reading column, as plain text in the body style: no syntax in it is interpreted. Search matches are
// highlighted (the selected one in the accent with an underline, the others in yellow) and the
// selected one is scrolled into view. A growing live transcript is followed: while the reader is at
// the end, new text keeps the view at the end; a scroll up stops that and is reported through
// pinnedToBottomChanged so the host can offer to resume. An update whose text, matches and selected
// match are unchanged touches nothing; text that only grew is appended. Main thread.
//
// A text of any size keeps the window answering: its start is shown at once and the rest goes into
// the document over the following turns, a few milliseconds of layout each; a line longer than
// kMaxBlockLength is laid out as several paragraphs (after a space where there is one), which a copy
// joins again. Search highlights and the scroll to the selected match come once the whole text is in.
class MeetingNoteTextView : public CorvelReadingColumnTextView {
    Q_OBJECT

public:
    struct Inputs {
        QString markdown; // the whole text, shown as written
        // Locations and lengths in UTF-16 units of `markdown`.
        QList<TranscriptSearchMatch> searchMatches;
        std::optional<QString> selectedSearchMatchID;
        bool autoScrollToBottom = false;    // the host wants live following at all
        bool followsLiveTranscript = false; // the reader is at the end, as the host shows it
        qint64 scrollToBottomToken = 0;     // a new value asks for one jump to the end
    };

    // What decides the shown text and its highlights.
    struct UpdateSignature {
        QString markdown;
        QList<TranscriptSearchMatch> searchMatches;
        std::optional<QString> selectedSearchMatchID;
        friend bool operator==(const UpdateSignature&, const UpdateSignature&) = default;
    };

    static constexpr qreal kLineSpacing = 4;
    static constexpr qreal kVerticalInset = 6;
    // The longest paragraph laid out in one piece, in UTF-16 units.
    static constexpr qsizetype kMaxBlockLength = 2000;
    // What an update puts into the document at once, whatever it costs; the rest follows in steps.
    static constexpr qsizetype kImmediateLength = 16384;

    explicit MeetingNoteTextView(const Inputs& inputs, QWidget* parent = nullptr);
    ~MeetingNoteTextView() override;

    void setInputs(const Inputs& inputs);

    bool isPinnedToBottom() const { return isPinnedToBottom_; }
    bool isScrollPending() const { return scrollScheduled_; }
    // The whole text is in the document (none of it waits for a later turn).
    bool isTextComplete() const { return fed_ == shown_.size(); }
    // How many highlights are shown (matches outside the text are not).
    qsizetype highlightCount() const;
    // The document position of a UTF-16 offset into the shown text ("\r\n" is one character there).
    qsizetype documentPosition(qsizetype offset) const;

    // The highlight colours for the palette. Matched text takes the strongest text colour: the body
    // colour over the dark yellow falls to a contrast of 3.3:1 (over the light selected match 3.7:1),
    // the text colour keeps both looks above 6.8:1 on the same backgrounds.
    static QColor selectedMatchColor(const QPalette& palette);
    static QColor matchColor(const QPalette& palette);
    static QColor matchTextColor(const QPalette& palette);

Q_SIGNALS:
    // The reader reached (true) or left (false) the end.
    void pinnedToBottomChanged(bool pinned);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void applyMarkdown(const QString& markdown);
    void replaceText(const QString& markdown);
    // Puts at least `atLeast` more units of the text into the document, then, when the view shows,
    // more while the turn's budget lasts; schedules the next step when some is left.
    void feed(qsizetype atLeast);
    void feedPiece(qsizetype end);
    void scheduleFeed();
    void textCompleted();
    // Records the "\r\n" pairs of `text`, which starts at `base` in the shown text.
    void indexLineBreaks(QStringView text, qsizetype base);
    QTextCursor rangeCursor(qsizetype location, qsizetype length) const;
    void applySearchHighlights();
    // Moves the selected look to the match now selected, leaving every other highlight as it is.
    void moveSelectedHighlight();
    void scrollSelectedSearchMatchToVisible();
    void scheduleScrollToBottom();
    void scrollToBottom();
    void showVerticalScroller(bool shown);
    bool isValidRange(qsizetype location, qsizetype length) const;

    Inputs inputs_;
    std::optional<UpdateSignature> updateSignature_;
    QString shown_;
    // Offsets of the '\r' of every "\r\n" in `shown_`, ascending.
    std::vector<qsizetype> crlf_;
    // How much of `shown_` is in the document.
    qsizetype fed_ = 0;
    // Offsets in `shown_` before which a long line was broken into another paragraph, ascending.
    std::vector<qsizetype> softBreaks_;
    // The document positions of the paragraph breaks made that way, ascending.
    std::vector<int> softSeparators_;
    // Units in the document's last paragraph.
    qsizetype lastBlockLength_ = 0;
    bool feedScheduled_ = false;
    // Where the reader was when a new width made the text come in again: shown once it is back.
    std::optional<int> restorePosition_;
    bool isPinnedToBottom_ = true;
    bool autoScrollToBottom_ = false;
    qint64 scrollToBottomToken_ = 0;
    bool scrollScheduled_ = false;
    // The highlights shown, built for `highlightedMatches_` over the current text; stale after a
    // text or palette change.
    QList<QTextEdit::ExtraSelection> highlights_;
    std::vector<QString> highlightIds_;
    QList<TranscriptSearchMatch> highlightedMatches_;
    qsizetype selectedHighlight_ = -1;
    bool highlightsStale_ = true;
    TranscriptScrollObserver* scrollObserver_;
};

} // namespace corvel
