/*
 * Records app events in files under the log folder, with usage events appended to a log and crash
 * keys kept in a map that is written out whole. Nothing is recorded until configure() has
 * succeeded and setCollectionEnabled(true) has been called, in either order, since all three flags
 * start off.
 */
#include "foundation/ReportingTelemetryClient.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFileWriter.h"
#include "foundation/Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvel {
namespace {

std::optional<QString> configuredBundleIdentifier(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Broken JSON, or JSON that is not an object, gives an empty object here, so it ends as no
    // identifier just like a missing or non-text value.
    const QJsonValue identifier = document.object().value(QLatin1String("bundleIdentifier"));
    if (!identifier.isString()) {
        return std::nullopt;
    }
    return identifier.toString();
}

} // namespace

ReportingTelemetryClient::ReportingTelemetryClient(QString configurationPath,
                                                   std::optional<QString> appBundleIdentifier,
                                                   QString logDirectory)
    : configurationPath_(std::move(configurationPath))
    , appBundleIdentifier_(std::move(appBundleIdentifier))
    , logDirectory_(std::move(logDirectory)) {}

bool ReportingTelemetryClient::configure() {
    // The log folder is created last in the test below, so a missing or different identifier
    // leaves no folder behind. An empty folder name is refused, as paths built from it would land
    // in the working directory.
    const auto identifier = configuredBundleIdentifier(configurationPath_);
    // Exact comparison: a development build with another identifier stays off.
    if (identifier && appBundleIdentifier_ && *identifier == *appBundleIdentifier_ &&
        !logDirectory_.isEmpty() && QDir().mkpath(logDirectory_)) {
        configured_ = true;
        return true;
    }
    AppLogger::lifecycle().error(
        LogLine(u"telemetry.not_configured")
            .field(u"client", u"ReportingTelemetryClient")
            .explain(u"its configuration is missing or mismatched; telemetry stays off"));
    return false;
}

void ReportingTelemetryClient::record(AppTelemetryEvent event, const TelemetryParameters& parameters) {
    if (!configured_) {
        return;
    }
    const QString name = rawValue(event);
    if (usageCollection_) {
        appendUsageEvent(name, parameters);
    }
    if (crashCollection_) {
        // Each event overwrites the same key, so it names the latest event only; the parameters go
        // to the usage log alone.
        setCrashKey(kLastEventKey.toString(), name);
    }
}

// Switching off stops new records but leaves the usage log, the crash keys and their file in
// place.
void ReportingTelemetryClient::setCollectionEnabled(bool enabled) {
    usageCollection_ = enabled;
    crashCollection_ = enabled;
}

void ReportingTelemetryClient::deleteUnsentCrashReports() {
    // The map must go along with the file, or the next setCrashKey would write the old keys back.
    // This needs no earlier configure().
    crashKeys_.clear();
    if (!logDirectory_.isEmpty()) {
        QFile::remove(QDir(logDirectory_).filePath(kCrashKeysFileName.toString()));
    }
}

// A key that was never set gives nothing, which differs from a key set to empty text.
std::optional<QString> ReportingTelemetryClient::crashKey(const QString& key) const {
    const auto it = crashKeys_.constFind(key);
    if (it == crashKeys_.cend()) {
        return std::nullopt;
    }
    return *it;
}

void ReportingTelemetryClient::appendUsageEvent(const QString& name,
                                                const TelemetryParameters& parameters) const {
    QJsonObject values;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        values.insert(it.key(), it.value());
    }
    const QJsonObject line{{QStringLiteral("time"), text::formatISO8601(QDateTime::currentDateTimeUtc())},
                           {QStringLiteral("event"), name},
                           {QStringLiteral("parameters"), values}};
    QFile file(QDir(logDirectory_).filePath(kUsageLogFileName.toString()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return; // telemetry never fails its caller
    }
    // Compact JSON has no line breaks of its own and escapes those inside texts, so each event
    // takes exactly one line. The file is opened for each event and closed on return.
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void ReportingTelemetryClient::setCrashKey(const QString& key, const QString& value) {
    crashKeys_.insert(key, value);
    // The file is one JSON object, so a single changed key means writing all of them again.
    QJsonObject keys;
    for (auto it = crashKeys_.cbegin(); it != crashKeys_.cend(); ++it) {
        keys.insert(it.key(), it.value());
    }
    // A failed write keeps the last keys that were written whole; the next key tries again.
    AtomicFileWriter::replace(QDir(logDirectory_).filePath(kCrashKeysFileName.toString()),
                              QJsonDocument(keys).toJson(QJsonDocument::Compact));
}

} // namespace corvel
