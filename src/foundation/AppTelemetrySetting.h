#pragma once

#include <QString>

namespace corvel {

// The settings reported with "setting_changed" as {"setting": raw value}.
enum class AppTelemetrySetting {
    meetingDetection,
    meetingDetectedNotifications,
    meetingEndedNotifications,
    quotaWarnings,
    noteReadyNotifications,
    meetingDetectionApps,
    language,
    appearance,
    appIcon,
};

QString rawValue(AppTelemetrySetting setting);

} // namespace corvel
