/*
 * Stands in for a telemetry client by keeping calls in public fields that a test reads afterwards;
 * nothing is sent. The fields are not reset between calls, so counts and lists cover the object's
 * whole life.
 */
#pragma once

#include "foundation/AppTelemetryClient.h"

#include <QList>
#include <QString>

namespace corvel::test {

// A telemetry client for tests: remembers every call, configures as told.
class RecordingTelemetryClient final : public AppTelemetryClient {
public:
    struct Event {
        QString name;
        TelemetryParameters parameters;
        // Compares name and parameters, so a test can compare a whole list of events at once.
        friend bool operator==(const Event&, const Event&) = default;
    };

    explicit RecordingTelemetryClient(bool configures = true)
        : configures_(configures) {}

    bool configure() override {
        // Counted before the answer, so a refused configuration shows up too.
        ++configureCalls;
        return configures_;
    }
    void record(AppTelemetryEvent event, const TelemetryParameters& parameters) override {
        events.append({rawValue(event), parameters});
        lastAppEvent = rawValue(event);
    }
    void setCollectionEnabled(bool enabled) override { collectionSwitches.append(enabled); }
    void deleteUnsentCrashReports() override { ++crashReportDeletions; }

    int configureCalls = 0;
    QList<Event> events;
    QString lastAppEvent;           // the crash key "last_app_event"
    QList<bool> collectionSwitches; // every setCollectionEnabled, in order
    int crashReportDeletions = 0;

private:
    bool configures_;
};

} // namespace corvel::test
