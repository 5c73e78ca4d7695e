#pragma once

#include "foundation/AppTelemetryClient.h"

#include <QMap>
#include <QString>

#include <optional>

namespace corvel {

// Our own usage and crash-data client. Its configuration is a JSON file among the resources,
// {"bundleIdentifier": "..."}, that must name this application's bundle identifier exactly; without
// it telemetry stays off. Usage events are appended as JSON lines to "usage-events.log" in the log
// folder; the crash keys a crash report would carry (such as "last_app_event") are kept in
// "crash-keys.json" beside it.
class ReportingTelemetryClient final : public AppTelemetryClient {
public:
    static constexpr QStringView kConfigurationResource = u"config/telemetry.json";
    static constexpr QStringView kUsageLogFileName = u"usage-events.log";
    static constexpr QStringView kCrashKeysFileName = u"crash-keys.json";
    static constexpr QStringView kLastEventKey = u"last_app_event";

    ReportingTelemetryClient(QString configurationPath, std::optional<QString> appBundleIdentifier,
                             QString logDirectory);

    bool configure() override;
    void record(AppTelemetryEvent event, const TelemetryParameters& parameters) override;
    void setCollectionEnabled(bool enabled) override;
    void deleteUnsentCrashReports() override;

    // The crash key's current value, as a crash report would carry it.
    std::optional<QString> crashKey(const QString& key) const;

private:
    void appendUsageEvent(const QString& name, const TelemetryParameters& parameters) const;
    void setCrashKey(const QString& key, const QString& value);

    QString configurationPath_;
    std::optional<QString> appBundleIdentifier_;
    QString logDirectory_;
    bool configured_ = false;
    bool usageCollection_ = false;
    bool crashCollection_ = false;
    QMap<QString, QString> crashKeys_;
};

} // namespace corvel
