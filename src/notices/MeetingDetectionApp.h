#pragma once

#include <QString>

namespace corvel {

enum class MeetingDetectionAppKind {
    meeting, // a dedicated meeting application
    browser, // a web browser in which a meeting runs
};

// A meeting-capable application as the meeting detection knows it.
struct MeetingDetectionApp {
    QString bundleID;
    QString displayName;
    MeetingDetectionAppKind kind = MeetingDetectionAppKind::meeting;

    friend bool operator==(const MeetingDetectionApp&, const MeetingDetectionApp&) = default;
};

} // namespace corvel
