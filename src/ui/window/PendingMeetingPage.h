#pragma once

#include "audio/AudioExport.h"
#include "ui/detail/MeetingNoteDetailEnvironment.h"
#include "ui/window/PendingMeetingPageActions.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace corvel {

class PendingMeetingDetailView;
class PendingMeetingsModel;
class RecordingStatusModel;
class RecordingTranscriptModel;
struct MeetingNotesWindowParts;

// The page of the selected pending meeting, below the window's title bar: the meeting's detail view,
// given the actions of the meeting as it stands now (stop only while recording, the silence warning's
// dismissal only while no speech is heard, retry of this meeting's own save, dismissal). The actions
// are built again whenever the selection, the meeting or the speech flag changes; they also hold the
// assistant panel's callbacks for that meeting. Main thread.
class PendingMeetingPage : public QWidget {
    Q_OBJECT

public:
    // What the meeting's detail view is built with; without an environment and a transcript model the
    // page holds an empty stand-in in its place.
    struct DetailSource {
        std::optional<MeetingNoteDetailEnvironment> environment;
        RecordingTranscriptModel* transcriptStatus = nullptr;
        std::function<bool()> hasAIEnhancement;
        // Where to save a failed recording's audio; the desktop's dialogs without it.
        std::optional<AudioExport::Prompts> savePrompts;
    };

    // `pendingMeetings` is required; `recordingStatus` may be null (speech then counts as heard).
    PendingMeetingPage(PendingMeetingsModel& pendingMeetings, RecordingStatusModel* recordingStatus,
                       PendingMeetingPageActions::Targets targets, DetailSource detailSource,
                       QWidget* parent = nullptr);
    // A page of actions alone, its detail view a stand-in.
    PendingMeetingPage(PendingMeetingsModel& pendingMeetings, RecordingStatusModel* recordingStatus,
                       PendingMeetingPageActions::Targets targets, QWidget* parent = nullptr);

    // The page of a notes window, its actions going to the window's recording model and finaliser.
    static PendingMeetingPage* forWindow(const MeetingNotesWindowParts& parts, QWidget* parent);

    // The actions of the selected meeting; all empty while none is selected.
    const PendingMeetingPageActions& actions() const { return actions_; }
    const std::optional<QUuid>& meetingID() const { return meetingID_; }
    // The meeting's detail view, or its stand-in.
    QWidget* detailView() const { return detail_; }
    // The detail view once a meeting was shown on a page that can build one; null before.
    PendingMeetingDetailView* meetingDetailView() const { return meetingDetail_; }

    // Takes the selected meeting, the speech flag and whether the assistant is available again.
    void rebuild();

Q_SIGNALS:
    void actionsChanged();

private:
    // Which actions the detail view offers: it is handed new ones only when these change.
    struct OfferedActions {
        QUuid meetingID;
        bool stops = false;
        bool dismissesSilence = false;
        friend bool operator==(const OfferedActions&, const OfferedActions&) = default;
    };

    void showMeeting(const PendingMeeting& meeting);

    PendingMeetingsModel& pendingMeetings_;
    RecordingStatusModel* recordingStatus_;
    PendingMeetingPageActions::Targets targets_;
    DetailSource detailSource_;
    PendingMeetingPageActions actions_;
    std::optional<QUuid> meetingID_;
    std::optional<OfferedActions> offered_;
    QWidget* detail_;
    PendingMeetingDetailView* meetingDetail_ = nullptr;
};

} // namespace corvel
