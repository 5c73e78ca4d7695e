#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QDateTime>
#include <QString>

namespace corvel {
class UserDefaults;
}

namespace corvel {

// A detected meeting offered for recording.
struct MeetingDetectionPrompt {
    MeetingDetectionApp app;
    QDateTime detectedAt;

    // The prompt's second line, resolved in the language current in `defaults`.
    QString subtitle(const UserDefaults& defaults) const;

    friend bool operator==(const MeetingDetectionPrompt&, const MeetingDetectionPrompt&) = default;
};

} // namespace corvel
