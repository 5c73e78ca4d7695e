#pragma once

#include "audio/AudioExport.h"
#include "detection/pending/PendingMeeting.h"
#include "foundation/CancellationToken.h"
#include "notes/TranscriptSearchFolding.h"
#include "notes/TranscriptSearchState.h"
#include "ui/detail/MeetingNoteDetailEnvironment.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace corvel {

class CorvelButton;
class EmptyStateCard;
class MeetingNoteAudioPlayer;
class RecordingTranscriptModel;
class SilenceWarningBanner;
class TranscriptAudioPlayerView;
class TranscriptContentView;
class TranscriptSearchBar;

// The page of a meeting still being recorded or processed: the header with its title, state badge,
// live-transcript notices and actions (and, after 45 minutes of processing, an offer to dismiss), a
// no-speech warning, a state line, the wait hint, the transcript search, the live transcript or a
// placeholder saying why there is none, and for a failed recording whose audio is still here a player
// with a save button. It owns its player and its search; the meeting and the live-transcription state
// come from the host, which calls setMeeting() on each change. Its timers run only while it is shown.
// Main thread.
class PendingMeetingDetailView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHintTickSeconds = 30;
    static constexpr double kHeaderTickSeconds = 60;
    static constexpr double kSlowProcessingSeconds = 2700;

    // Each action present is offered (see the host's wiring): `onStopMeeting` while recording here,
    // `onDismissSilenceWarning` while no speech is heard.
    struct Actions {
        std::function<void()> onStopMeeting;
        std::function<void()> onRetrySave;
        std::function<void()> onDismiss;
        std::function<void()> onDismissSilenceWarning;
    };

    // `transcriptStatus` and the environment's collaborators outlive the page. `savePrompts` asks where
    // to save the audio and shows a failure; without it the desktop's dialogs are used.
    PendingMeetingDetailView(const PendingMeeting& meeting, bool hasAIEnhancement,
                             RecordingTranscriptModel& transcriptStatus, std::function<void()> onStopMeeting,
                             std::function<void()> onRetrySave, std::function<void()> onDismiss,
                             std::function<void()> onDismissSilenceWarning,
                             const MeetingNoteDetailEnvironment& environment,
                             std::optional<AudioExport::Prompts> savePrompts = std::nullopt,
                             QWidget* parent = nullptr);
    ~PendingMeetingDetailView() override;

    // The meeting changed, or another meeting is shown here (then the search empties and the player
    // loads the other meeting's audio).
    void setMeeting(const PendingMeeting& meeting);
    void setActions(Actions actions);
    void setHasAIEnhancement(bool hasAIEnhancement) { hasAIEnhancement_ = hasAIEnhancement; }

    const PendingMeeting& meeting() const { return meeting_; }
    const TranscriptSearchState& search() const { return search_; }
    MeetingNoteAudioPlayer& audioPlayer() const { return *player_; }
    bool showsLocalPlayback() const { return showsLocalPlayback_; }
    QString transcriptTitle() const;
    QString transcriptSubtitle() const;

    // Views, for the host's layout and for tests.
    QWidget* header() const { return header_; }
    QWidget* slowProcessingRow() const { return slowRow_; }
    CorvelButton* stopButton() const { return stopButton_; }
    CorvelButton* retryButton() const { return retryButton_; }
    CorvelButton* dismissButton() const { return dismissButton_; }
    CorvelButton* slowDismissButton() const { return slowDismissButton_; }
    QLabel* liveNotice() const { return liveNotice_; }
    QWidget* stateBadge() const { return badge_; }
    SilenceWarningBanner* silenceBanner() const { return silenceBanner_; }
    QLabel* stateLine() const { return stateLine_; }
    QLabel* awaitingHint() const { return hintLine_; }
    QWidget* searchRow() const { return searchRow_; }
    TranscriptSearchBar* searchBar() const { return searchBar_; }
    TranscriptContentView* content() const { return content_; }
    EmptyStateCard* placeholder() const { return placeholder_; }
    QWidget* playerRow() const { return playerRow_; }
    TranscriptAudioPlayerView* playerBar() const { return playerBar_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool computeShowsLocalPlayback() const;
    void syncPlaybackSource();
    void refresh();
    void rebuildHeader();
    void refreshHint();
    void refreshContent();
    void startTicks();
    QString text(const char* key) const;
    QString text(const QString& key) const;

    PendingMeeting meeting_;
    bool hasAIEnhancement_;
    RecordingTranscriptModel* transcriptStatus_;
    Actions actions_;
    MeetingNoteDetailEnvironment environment_;
    AudioExport::Prompts savePrompts_;
    TranscriptSearchState search_;
    TranscriptSearchFoldCache foldCache_;
    bool showsLocalPlayback_ = false;
    std::optional<qsizetype> activeTurn_;
    QDateTime headerTick_;
    QString headerKey_;
    CancellationSource ticks_;
    MeetingNoteAudioPlayer* player_;

    QWidget* headerHost_;
    QWidget* header_ = nullptr;
    QWidget* slowRow_ = nullptr;
    QWidget* badge_ = nullptr;
    QLabel* liveNotice_ = nullptr;
    CorvelButton* stopButton_ = nullptr;
    CorvelButton* retryButton_ = nullptr;
    CorvelButton* dismissButton_ = nullptr;
    CorvelButton* slowDismissButton_ = nullptr;
    SilenceWarningBanner* silenceBanner_;
    QWidget* silenceRow_;
    QLabel* stateLine_;
    QWidget* stateRow_;
    QLabel* hintLine_;
    QWidget* hintRow_;
    QWidget* searchRow_;
    TranscriptSearchBar* searchBar_;
    TranscriptContentView* content_;
    EmptyStateCard* placeholder_;
    QWidget* placeholderRow_;
    QWidget* playerRow_;
    TranscriptAudioPlayerView* playerBar_;
};

} // namespace corvel
