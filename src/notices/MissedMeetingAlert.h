#pragma once

#include <QDateTime>
#include <QString>

namespace corvel {

// A meeting that was detected while system notifications could not be shown.
struct MissedMeetingAlert {
    QString appName;
    QDateTime detectedAt;

    friend bool operator==(const MissedMeetingAlert&, const MissedMeetingAlert&) = default;
};

} // namespace corvel
