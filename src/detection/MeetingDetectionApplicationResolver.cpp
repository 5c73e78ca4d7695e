#include "detection/MeetingDetectionApplicationResolver.h"

#include "detection/MeetingDetectionCatalog.h"
#include "foundation/AsyncClock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace corvel {

MeetingDetectionApplicationResolver::MeetingDetectionApplicationResolver(const ApplicationRegistry& registry,
                                                                         const AsyncClock& clock)
    : registry_(registry)
    , clock_(clock) {}

QIcon MeetingDetectionApplicationResolver::icon(const MeetingDetectionApp& app) const {
    return lookup(app).icon;
}

bool MeetingDetectionApplicationResolver::isInstalled(const MeetingDetectionApp& app) const {
    return lookup(app).installed;
}

QStringList MeetingDetectionApplicationResolver::identifiers(const MeetingDetectionApp& app) {
    QStringList others;
    for (const MeetingDetectionAppDefinition& definition : MeetingDetectionCatalog::definitions()) {
        if (definition.app.bundleID == app.bundleID) {
            for (const QString& identifier : definition.exactBundleIDs) {
                if (identifier != app.bundleID) {
                    others << identifier;
                }
            }
            break;
        }
    }
    std::sort(others.begin(), others.end());
    QStringList all;
    if (!app.bundleID.isEmpty()) {
        all << app.bundleID;
    }
    return all + others;
}

QIcon MeetingDetectionApplicationResolver::entryIcon(const InstalledApplication& application) {
    const QString& name = application.icon;
    if (!name.isEmpty() && !QDir::isAbsolutePath(name) && QIcon::hasThemeIcon(name)) {
        return QIcon::fromTheme(name);
    }
    if (!application.iconFile.isEmpty() && QFileInfo::exists(application.iconFile)) {
        QIcon icon(application.iconFile);
        if (!icon.availableSizes().isEmpty() || !icon.pixmap(32, 32).isNull()) {
            return icon;
        }
    }
    return {};
}

const MeetingDetectionApplicationResolver::Lookup&
MeetingDetectionApplicationResolver::lookup(const MeetingDetectionApp& app) const {
    const std::chrono::nanoseconds now = clock_.uptime();
    const auto maximumAge =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(kCacheSeconds));
    const auto cached = cache_.constFind(app.bundleID);
    if (cached != cache_.constEnd() && now - cached->takenAt < maximumAge) {
        return *cached;
    }

    const QStringList names = identifiers(app);
    Lookup fresh;
    fresh.takenAt = now;
    const std::optional<QString> running = registry_.runningExecutable(names);
    if (running) {
        fresh.icon = entryIcon(InstalledApplication{QString(), *running, registry_.iconFile(*running)});
    }
    // The entry is read even for a running app: its icon stands in when the theme has none.
    const std::optional<InstalledApplication> installed = registry_.installedApplication(names);
    if (fresh.icon.isNull() && installed) {
        fresh.icon = entryIcon(*installed);
    }
    fresh.installed = running.has_value() || installed.has_value();
    return *cache_.insert(app.bundleID, fresh);
}

} // namespace corvel
