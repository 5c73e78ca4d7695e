#pragma once

#include "recording/RecordingStopReason.h"

#include <QString>

namespace corvel {

class UserDefaults;

// The notice of an unrequested stop, shown in the menu, the notes window, the notice inbox and
// the system notification of the stop. A plain value; it may cross threads.
struct RecordingStopNotice {
    RecordingStopReason reason;

    // The sentence for the reason in the app language current in `defaults`. Times are written in
    // the user's locale (short time format, local time zone).
    QString message(const UserDefaults& defaults) const;
    // The localisation key of that sentence.
    QString messageKey() const;

    friend bool operator==(const RecordingStopNotice&, const RecordingStopNotice&) = default;
};

} // namespace corvel
