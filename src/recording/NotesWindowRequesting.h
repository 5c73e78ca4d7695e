#pragma once

#include <QString>

namespace corvel {

// What the recording view model asks of the meeting-notes window's model, which lives above the
// recording library. Main thread only.
class NotesWindowRequesting {
public:
    virtual ~NotesWindowRequesting() = default;

    virtual QString recordingsFolderPath() const = 0;
    virtual void setRecordingsFolderPath(const QString& path) = 0;
    // Asks the window to show its settings destination.
    virtual void requestSettingsDestination() = 0;
};

} // namespace corvel
