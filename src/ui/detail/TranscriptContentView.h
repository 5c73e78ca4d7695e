#pragma once

#include "assistant/SummaryEvidenceTarget.h"
#include "notes/TranscriptSearchMatch.h"
#include "notes/TranscriptSearchResult.h"
#include "transcription/SpeakerTurn.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace corvel {

class DesktopReduceMotion;
class FollowLiveTranscriptButton;
class MeetingNoteTextView;
class SpeakerTranscriptTable;
class UserDefaults;

// The body of a transcript, on a note's transcript tab and on the page of a meeting in progress: the
// speaker transcript table when there are speaker turns, else the plain text with the error note under
// it. For a live transcript it keeps the follow state: it opens at the end and following, stops when
// the reader scrolls away (as the child's scroll observer reports), and offers "back to live" until
// the reader returns to the end or presses it. Main thread.
class TranscriptContentView : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        QString transcript; // shown only without speaker turns
        QList<SpeakerTurn> speakerTurns;
        std::optional<QString> errorNote;
        std::optional<qsizetype> activeTurnIndex;
        TranscriptSearchResult searchResult;
        std::optional<TranscriptSearchMatch> selectedSearchMatch;
        bool autoScrollToBottom = false; // live: follow new text
        std::optional<SummaryEvidenceTarget> evidenceTarget;
        std::function<void(double)> onSeekToTime;
    };

    // The speakers of the last turns numbered, kept by the tab's host across the transcript views it
    // builds one after another: numbering 100,000 turns again at each tab switch costs milliseconds.
    // Turns that only grew (a live transcript) are numbered from where the last ones ended. Main thread.
    class SpeakerOrderMemo {
    public:
        const QHash<QString, int>& orderOf(const QList<SpeakerTurn>& turns);

    private:
        QList<SpeakerTurn> orderedTurns_;
        QHash<QString, int> order_;
    };

    static constexpr int kButtonMargin = 16;
    static constexpr int kPlainSpacing = 14;

    // `defaults` outlives the view; `motion` may be null, and so may `speakerOrder` (the view then
    // keeps its own).
    TranscriptContentView(const Inputs& inputs, const UserDefaults& defaults,
                          const DesktopReduceMotion* motion = nullptr, QWidget* parent = nullptr,
                          std::shared_ptr<SpeakerOrderMemo> speakerOrder = nullptr);
    ~TranscriptContentView() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }

    // Speakers numbered in order of first appearance (names compared exactly).
    static QHash<QString, int> speakerOrder(const QList<SpeakerTurn>& turns);

    bool isFollowingLiveTranscript() const { return following_; }
    qint64 textScrollToBottomToken() const { return token_; }
    bool showsSpeakerTable() const;
    SpeakerTranscriptTable* table() const { return table_; }
    MeetingNoteTextView* textView() const { return textView_; }
    QLabel* errorLabel() const { return errorLabel_; }
    FollowLiveTranscriptButton* followButton() const { return followButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void appear();
    void refresh();
    void onPinned(bool following);
    void backToLive();
    void placeButton();

    Inputs inputs_;
    bool following_ = true;
    qint64 token_ = 0;
    bool tablePresented_ = false;
    std::shared_ptr<SpeakerOrderMemo> speakerOrder_;
    QStackedWidget* stack_;
    SpeakerTranscriptTable* table_;
    QWidget* plainPage_;
    MeetingNoteTextView* textView_;
    QLabel* errorLabel_;
    FollowLiveTranscriptButton* followButton_;
};

} // namespace corvel
