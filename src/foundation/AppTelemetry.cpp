/*
 * Stands between the application and the telemetry client and decides whether an event gets
 * through. Two flags drive it: whether the client was configured, and the user's latest choice.
 * configure() and setCollectionEnabled() both update the choice and pass it on through
 * applyCollection(), while record() only reads the flags.
 */
#include "foundation/AppTelemetry.h"

#include "foundation/AppInfo.h"
#include "foundation/AppResourceLocator.h"
#include "foundation/FilePaths.h"
#include "foundation/ReportingTelemetryClient.h"

namespace corvel {
namespace {

std::unique_ptr<AppTelemetryClient> makeReportingClient() {
    // constFirst() needs a non-empty list; bundles() meets that by starting with the main bundle.
    const QString configuration =
        AppResourceLocator::bundles().constFirst().filePath(ReportingTelemetryClient::kConfigurationResource);
    QString logDirectory;
    try {
        logDirectory = FilePaths::appSupportDirectory() + QStringLiteral("/Telemetry");
    } catch (const FilePaths::FileError&) {
        // Without a data folder the client has nowhere to log; configure() then reports it.
    }
    return std::make_unique<ReportingTelemetryClient>(configuration, AppInfo::main().bundleIdentifier(),
                                                      logDirectory);
}

} // namespace

AppTelemetry& AppTelemetry::shared() {
    static AppTelemetry instance(makeReportingClient());
    return instance;
}

AppTelemetry::AppTelemetry(std::unique_ptr<AppTelemetryClient> client)
    : client_(std::move(client)) {}

void AppTelemetry::configure(bool collectionEnabled) {
    // Stored before the client is tried, so the choice is kept even when configuring fails.
    collectionEnabled_ = collectionEnabled;
    if (!isConfigured_) {
        if (!client_->configure()) {
            // isConfigured_ stays false here, so a further configure() call tries the client
            // again.
            return;
        }
        isConfigured_ = true;
    }
    applyCollection();
}

void AppTelemetry::setCollectionEnabled(bool enabled) {
    collectionEnabled_ = enabled;
    if (isConfigured_) {
        applyCollection();
    }
}

void AppTelemetry::record(AppTelemetryEvent event, const TelemetryParameters& parameters) {
    if (isConfigured_ && collectionEnabled_) {
        client_->record(event, parameters);
    }
}

void AppTelemetry::applyCollection() {
    client_->setCollectionEnabled(collectionEnabled_);
    // Runs each time "off" is applied, including at start-up, so crash data left from an earlier
    // run is dropped too.
    if (!collectionEnabled_) {
        client_->deleteUnsentCrashReports();
    }
}

} // namespace corvel
