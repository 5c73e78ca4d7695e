#pragma once

#include "foundation/AppTelemetryEvent.h"

namespace corvel {

// The component that delivers telemetry: usage events and crash reports.
class AppTelemetryClient {
public:
    virtual ~AppTelemetryClient() = default;

    // Loads the client's configuration; false leaves telemetry off for the process.
    virtual bool configure() = 0;
    // Records a usage event and notes its name as the last event for crash reports. Never fails.
    virtual void record(AppTelemetryEvent event, const TelemetryParameters& parameters) = 0;
    // Switches the collection of usage events and of crash reports together.
    virtual void setCollectionEnabled(bool enabled) = 0;
    // Drops crash data not yet sent.
    virtual void deleteUnsentCrashReports() = 0;
};

} // namespace corvel
