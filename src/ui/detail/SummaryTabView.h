#pragma once

#include "assistant/SummaryContentBlock.h"
#include "assistant/SummaryEvidenceTarget.h"
#include "recording/BackgroundProcessingPhase.h"
#include "transcription/SpeakerTurn.h"
#include "ui/shared/MeetingNotesWindowEnvironment.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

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
// fades over 0.2 s, unless the desktop asks for less motion. Main thread.
class SummaryTabView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kArrivalFadeSeconds = 0.2;
    static constexpr double kWritingTickSeconds = 30;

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

    // The environment's defaults, clock and reduce-motion source outlive the tab.
    SummaryTabView(const Inputs& inputs, const MeetingNotesWindowEnvironment& environment,
                   QWidget* parent = nullptr);
    ~SummaryTabView() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }

    // First match wins: blocks to render; failed; writing (with AI); processing (with AI); empty (with
    // AI); nothing.
    static Content chooseContent(bool hasBlocks, const Inputs& inputs);
    Content content() const { return content_; }
    const QList<SummaryContentBlock>& blocks() const { return blocks_; }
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
    void rebuild();
    void buildCard();
    void refreshWritingTexts();
    void startWritingTicks();
    void fadeIn();
    bool wantsFade() const;
    QString text(const char* key) const;

    Inputs inputs_;
    const MeetingNotesWindowEnvironment* environment_;
    std::optional<QString> renderedDocumentID_;
    // What the blocks were made from.
    std::optional<std::tuple<QString, std::optional<QString>, QList<SpeakerTurn>, std::optional<double>>>
        parsedFrom_;
    QList<SummaryContentBlock> blocks_;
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
