/*
 * Gives each reported setting its snake-case name, spelled out so that reordering the enumerators
 * does not alter what is reported.
 */
#include "foundation/AppTelemetrySetting.h"

namespace corvel {

QString rawValue(AppTelemetrySetting setting) {
    // Without a default case, compilers that check enum switches can warn when a new setting has
    // no name.
    switch (setting) {
    case AppTelemetrySetting::meetingDetection:
        return QStringLiteral("meeting_detection");
    case AppTelemetrySetting::meetingDetectedNotifications:
        return QStringLiteral("meeting_detected_notifications");
    case AppTelemetrySetting::meetingEndedNotifications:
        return QStringLiteral("meeting_ended_notifications");
    case AppTelemetrySetting::quotaWarnings:
        return QStringLiteral("quota_warnings");
    case AppTelemetrySetting::noteReadyNotifications:
        return QStringLiteral("note_ready_notifications");
    case AppTelemetrySetting::meetingDetectionApps:
        return QStringLiteral("meeting_detection_apps");
    case AppTelemetrySetting::language:
        return QStringLiteral("language");
    case AppTelemetrySetting::appearance:
        return QStringLiteral("appearance");
    case AppTelemetrySetting::appIcon:
        return QStringLiteral("app_icon");
    }
    // Only a value outside the enumerators gets here, such as a cast from 9, one past appIcon.
    return {};
}

} // namespace corvel
