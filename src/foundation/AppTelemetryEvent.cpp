/*
 * Gives each usage event the text name it is reported under. The name is the enumerator in snake
 * case, written out by hand, so renaming or reordering enumerators leaves the reported text as it
 * was. Changing a string here, by contrast, changes the name under which the event is known
 * outside the program.
 */
#include "foundation/AppTelemetryEvent.h"

namespace corvel {

QString rawValue(AppTelemetryEvent event) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an event is added without a name.
    switch (event) {
    case AppTelemetryEvent::appStarted:
        return QStringLiteral("app_started");
    case AppTelemetryEvent::recordingStarted:
        return QStringLiteral("recording_started");
    case AppTelemetryEvent::recordingStopped:
        return QStringLiteral("recording_stopped");
    case AppTelemetryEvent::recordingDiscardedTooShort:
        return QStringLiteral("recording_discarded_too_short");
    case AppTelemetryEvent::finalizationCompleted:
        return QStringLiteral("finalization_completed");
    // Quota and retry deferrals have names of their own, so neither is counted as a failure or as
    // the other.
    case AppTelemetryEvent::finalizationDeferredQuota:
        return QStringLiteral("finalization_deferred_quota");
    case AppTelemetryEvent::finalizationDeferredRetry:
        return QStringLiteral("finalization_deferred_retry");
    case AppTelemetryEvent::finalizationFailed:
        return QStringLiteral("finalization_failed");
    case AppTelemetryEvent::settingsOpened:
        return QStringLiteral("settings_opened");
    case AppTelemetryEvent::settingsSectionViewed:
        return QStringLiteral("settings_section_viewed");
    case AppTelemetryEvent::settingChanged:
        // One name covers all the settings; which one changed travels as a parameter, not in the
        // name.
        return QStringLiteral("setting_changed");
    case AppTelemetryEvent::accountViewed:
        return QStringLiteral("account_viewed");
    case AppTelemetryEvent::signInStarted:
        return QStringLiteral("sign_in_started");
    case AppTelemetryEvent::signInCompleted:
        return QStringLiteral("sign_in_completed");
    case AppTelemetryEvent::signInFailed:
        return QStringLiteral("sign_in_failed");
    case AppTelemetryEvent::signedOut:
        return QStringLiteral("signed_out");
    case AppTelemetryEvent::plansOpened:
        return QStringLiteral("plans_opened");
    case AppTelemetryEvent::connectorConnectStarted:
        return QStringLiteral("connector_connect_started");
    case AppTelemetryEvent::connectorConnectCompleted:
        return QStringLiteral("connector_connect_completed");
    case AppTelemetryEvent::connectorConnectFailed:
        return QStringLiteral("connector_connect_failed");
    case AppTelemetryEvent::meetingOpened:
        return QStringLiteral("meeting_opened");
    case AppTelemetryEvent::meetingSearchUsed:
        return QStringLiteral("meeting_search_used");
    case AppTelemetryEvent::summaryRegenerated:
        return QStringLiteral("summary_regenerated");
    case AppTelemetryEvent::askCorvelSubmitted:
        return QStringLiteral("ask_corvel_submitted");
    }
    // Reached only by a value that is no enumerator: the last one, askCorvelSubmitted, is 23, so a
    // cast from 24 would end here and give a null string.
    return {};
}

} // namespace corvel
