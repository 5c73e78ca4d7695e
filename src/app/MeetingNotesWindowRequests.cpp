/*
 * Hands the recordings folder path and the settings request straight to the window's model and
 * keeps no copy, so a read returns what the model holds at that moment.
 */
#include "app/MeetingNotesWindowRequests.h"

#include "notes/MeetingNotesWindowModel.h"

namespace corvel {

QString MeetingNotesWindowRequests::recordingsFolderPath() const {
    return model_.recordingsFolderPath();
}

void MeetingNotesWindowRequests::setRecordingsFolderPath(const QString& path) {
    model_.setRecordingsFolderPath(path);
}

void MeetingNotesWindowRequests::requestSettingsDestination() {
    model_.requestDestination(MeetingNotesDestination::Settings);
}

} // namespace corvel
