#pragma once

#include "ui/window/PendingMeetingPageActions.h"

#include <QWidget>

#include <optional>

namespace corvel {

class MeetingNotesView;
class PendingMeetingsModel;
class RecordingStatusModel;

// The page of the selected pending meeting, below the window's title bar: the meeting's detail view,
// given the actions of the meeting as it stands now (stop only while recording, the silence warning's
// dismissal only while no speech is heard, retry of this meeting's own save, dismissal). The actions
// are built again whenever the selection, the meeting or the speech flag changes. Main thread.
class PendingMeetingPage : public QWidget {
    Q_OBJECT

public:
    // `pendingMeetings` is required; `recordingStatus` may be null (speech then counts as heard).
    PendingMeetingPage(PendingMeetingsModel& pendingMeetings, RecordingStatusModel* recordingStatus,
                       PendingMeetingPageActions::Targets targets, QWidget* parent = nullptr);

    // The page of a notes window, its actions going to the window's recording model and finaliser.
    static PendingMeetingPage* forWindow(MeetingNotesView& view, QWidget* parent);

    // The actions of the selected meeting; all empty while none is selected.
    const PendingMeetingPageActions& actions() const { return actions_; }
    const std::optional<QUuid>& meetingID() const { return meetingID_; }
    QWidget* detailView() const { return detail_; }

Q_SIGNALS:
    void actionsChanged();

private:
    void rebuild();

    PendingMeetingsModel& pendingMeetings_;
    RecordingStatusModel* recordingStatus_;
    PendingMeetingPageActions::Targets targets_;
    PendingMeetingPageActions actions_;
    std::optional<QUuid> meetingID_;
    QWidget* detail_;
};

} // namespace corvel
