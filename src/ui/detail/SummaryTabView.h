#pragma once

#include "assistant/SummaryContentBlock.h"
#include "assistant/SummaryEvidenceTarget.h"
#include "foundation/CancellationToken.h"
#include "recording/BackgroundProcessingPhase.h"
#include "transcription/SpeakerTurn.h"
#include "ui/design/SummaryAttributedDocumentBuilder.h"
#include "ui/detail/MeetingNoteDetailEnvironment.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QStackedLayout;

namespace corvel {

class CorvelButton;
class EmptyStateCard;
class SelectableSummaryTextView;

// A note's summary tab: the rendered summary with links back into the transcript, or one state card
// (failed with a retry, being written, being processed, no summary yet). The summary is cleaned and
// parsed once for each note, summary, turns and length, not on every flag change, so the reader's
// selection and scroll survive those. A summary that arrives or goes while the same note stays open
// fades over 0.2 s, unless the desktop asks for less motion.
//
// A summary longer than kParseHereLength, or one checked against more than kCheckHereTurns turns, is
// cleaned and parsed on Qt's global thread pool, so the window keeps answering: its start (about
// kParseHereLength, up to a line break) shows as soon as the pool has read it, and the whole summary
// replaces it when the parse is back, if the tab still shows what was parsed; until the start is back
// the tab shows an empty summary. The whole reading is kept in a Memo the host holds across tabs, so showing
// the summary again for the same note and summary reads nothing again. Main thread.
class SummaryTabView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kArrivalFadeSeconds = 0.2;
    static constexpr double kWritingTickSeconds = 30;
    // The longest summary cleaned and parsed on the main thread, in UTF-16 units.
    static constexpr qsizetype kParseHereLength = 16384;
    // The most speaker turns the summary's links are checked against on the main thread: indexing
    // them takes about a millisecond a few thousand.
    static constexpr qsizetype kCheckHereTurns = 4096;

    enum class Content { summary, failure, writing, processing, empty, nothing };

    struct Inputs {
        QString documentID;
        std::optional<QString> summary; // Markdown as stored
        QList<SpeakerTurn> speakerTurns;
        std::optional<double> duration;
        bool hasAIEnhancement = false;
        bool summaryFailed = false;
        bool summaryGenerating = false;
        std::function<void()> onRetrySummary;
        bool isRetryingSummary = false;
        std::optional<BackgroundProcessingPhase> processingPhase;
        // An evidence link of the summary that validates against the note's turns and length.
        std::function<void(const SummaryEvidenceTarget&)> onOpenEvidenceLink;
        std::optional<QDateTime> meetingEndedAt;
        std::function<void()> onReadTranscript;
    };

    // What the blocks are made from: the note id, the summary, the turns and the length.
    using Source = std::tuple<QString, std::optional<QString>, QList<SpeakerTurn>, std::optional<double>>;

    // The last whole reading of a summary. The tab's host keeps one for the tabs it builds one after
    // another, so coming back to the summary of an unchanged note shows it without reading it again.
    // Main thread.
    class Memo {
    public:
        struct Reading {
            Source source;
            QList<SummaryContentBlock> blocks;
            // Empty when the blocks were read on the main thread (the text view works them out).
            QList<SummaryDocumentPiece> pieces;
        };
        const Reading* find(const Source& source) const;
        void keep(Reading reading) { reading_ = std::move(reading); }

    private:
        std::optional<Reading> reading_;
    };

    // The environment's defaults, clock and reduce-motion source outlive the tab; `memo` may be null
    // (the tab then keeps its own).
    SummaryTabView(const Inputs& inputs, const MeetingNoteDetailEnvironment& environment,
                   QWidget* parent = nullptr, std::shared_ptr<Memo> memo = nullptr);
    ~SummaryTabView() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }

    // First match wins: blocks to render; failed; writing (with AI); processing (with AI); empty (with
    // AI); nothing.
    static Content chooseContent(bool hasBlocks, const Inputs& inputs);
    Content content() const { return content_; }
    const QList<SummaryContentBlock>& blocks() const { return blocks_; }
    // The blocks are those of the summary's start while the whole summary is parsed elsewhere.
    bool isParsing() const { return parsing_.has_value(); }
    bool isFading() const;

    SelectableSummaryTextView* textView() const { return textView_; }
    // The card shown now, nothing for the summary or an empty tab.
    QWidget* card() const { return card_; }
    CorvelButton* cardButton() const { return cardButton_; }
    QString cardTitle() const;
    QString cardSubtitle() const;
    QString cardDetail() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void parseIfNeeded();
    void parseElsewhere(const Source& source);
    void applyStart(quint64 generation, Memo::Reading start);
    void applyParsed(quint64 generation, QList<SummaryContentBlock> blocks,
                     QList<SummaryDocumentPiece> pieces);
    void rebuild();
    void buildCard();
    void refreshWritingTexts();
    void startWritingTicks();
    void fadeIn();
    bool wantsFade() const;
    QString text(const char* key) const;

    Inputs inputs_;
    MeetingNoteDetailEnvironment environment_;
    std::shared_ptr<Memo> memo_;
    std::optional<QString> renderedDocumentID_;
    std::optional<Source> parsedFrom_;
    QList<SummaryContentBlock> blocks_;
    // The pieces of `blocks_` when worked out with them elsewhere; empty otherwise.
    QList<SummaryDocumentPiece> pieces_;
    // Set while the whole summary is parsed elsewhere: the parse's number. A result whose number is
    // not the newest is dropped.
    std::optional<quint64> parsing_;
    quint64 parseGeneration_ = 0;
    // The whole summary came in place of its start: the text view keeps the reader's place.
    bool keepsPlace_ = false;
    Content content_ = Content::nothing;
    bool hasVisibleSummary_ = false;
    CancellationSource writingTicks_;

    QStackedLayout* stack_;
    SelectableSummaryTextView* textView_;
    QWidget* cardPage_;
    QWidget* card_ = nullptr;
    CorvelButton* cardButton_ = nullptr;
    QLabel* cardTitle_ = nullptr;
    QLabel* cardSubtitle_ = nullptr;
    QLabel* cardDetail_ = nullptr;
    QPointer<QPropertyAnimation> fade_;
};

} // namespace corvel
