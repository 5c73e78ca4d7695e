#pragma once

#include <QMap>
#include <QString>

namespace corvel {

// The closed list of anonymous usage events; the raw value is the event's name.
enum class AppTelemetryEvent {
    appStarted,
    recordingStarted,
    recordingStopped,
    recordingDiscardedTooShort,
    finalizationCompleted,
    finalizationDeferredQuota,
    finalizationDeferredRetry,
    finalizationFailed,
    settingsOpened,
    settingsSectionViewed,
    settingChanged,
    accountViewed,
    signInStarted,
    signInCompleted,
    signInFailed,
    signedOut,
    plansOpened,
    connectorConnectStarted,
    connectorConnectCompleted,
    connectorConnectFailed,
    meetingOpened,
    meetingSearchUsed,
    summaryRegenerated,
    askCorvelSubmitted,
};

// Text parameters of an event (name -> value).
using TelemetryParameters = QMap<QString, QString>;

QString rawValue(AppTelemetryEvent event);

} // namespace corvel
