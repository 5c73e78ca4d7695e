#pragma once

#include "recording/NotesWindowRequesting.h"

namespace corvel {

class MeetingNotesWindowModel;

// What the recording view model asks of the meeting-notes window, passed to the window's model. The
// model outlives the adapter. Main thread only.
class MeetingNotesWindowRequests final : public NotesWindowRequesting {
public:
    explicit MeetingNotesWindowRequests(MeetingNotesWindowModel& model)
        : model_(model) {}

    QString recordingsFolderPath() const override;
    void setRecordingsFolderPath(const QString& path) override;
    void requestSettingsDestination() override;

private:
    MeetingNotesWindowModel& model_;
};

} // namespace corvel
