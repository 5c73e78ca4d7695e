#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QDateTime>
#include <QString>

namespace corvel {

class UserDefaults;

// A meeting that seems to have ended while recording: every tracked application went silent. The
// recording stops by itself at `endedAt` + `autoStopDelay` unless the user keeps it.
struct MeetingEndedReminder {
    MeetingDetectionApp app;
    QDateTime endedAt;
    double autoStopDelay = 0; // seconds

    // Texts in the language current in `defaults`; the message names the planned stop time.
    QString title(const UserDefaults& defaults) const;
    QString message(const UserDefaults& defaults) const;

    friend bool operator==(const MeetingEndedReminder&, const MeetingEndedReminder&) = default;
};

} // namespace corvel
