/*
 * Answers icon and installation questions about a catalogue app by turning its identifiers into
 * registry queries. The main-thread path goes through a per-app cache that calls the finder when
 * an answer is missing or stale, then makes the icon. The pool path runs the same finder over a
 * list and leaves the icon step to the caller, because the theme may be asked only on the main
 * thread.
 */
#include "detection/MeetingDetectionApplicationResolver.h"

#include "detection/MeetingDetectionCatalog.h"
#include "foundation/AsyncClock.h"
#include "foundation/OffThread.h"

#include <QDir>
#include <QImageReader>
#include <QThreadPool>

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

// Chrome gives "com.google.Chrome", "chrome"; Slack gives its own identifier, then
// "com.slack.Slack", "slack". Sorting keeps the order fixed whatever the container's. An app
// without a catalogue row yields just its own identifier.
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

MeetingDetectionApplicationResolver::Found
MeetingDetectionApplicationResolver::find(const ApplicationRegistry& registry,
                                          const MeetingDetectionApp& app) {
    const QStringList names = identifiers(app);
    Found found;
    found.bundleID = app.bundleID;
    const std::optional<QString> running = registry.runningExecutable(names);
    if (running) {
        found.pictures.append({*running, readPicture(registry.iconFile(*running))});
    }
    // The entry is read even for a running app: its icon stands in when the theme has none.
    const std::optional<InstalledApplication> installed = registry.installedApplication(names);
    if (installed) {
        // An icon given as an absolute path is no theme name, so the name stays empty and only the
        // picture can be used.
        const QString themeName = QDir::isAbsolutePath(installed->icon) ? QString() : installed->icon;
        found.pictures.append({themeName, readPicture(installed->iconFile)});
    }
    found.installed = running.has_value() || installed.has_value();
    return found;
}

QCoro::Task<QList<MeetingDetectionApplicationResolver::Found>>
MeetingDetectionApplicationResolver::findAll(std::shared_ptr<const ApplicationRegistry> registry,
                                             QList<MeetingDetectionApp> apps) {
    auto job = [registry = std::move(registry), apps = std::move(apps)] {
        QList<Found> all;
        // Without a registry the list is empty instead of holding one entry per app, so check its
        // size before pairing it with `apps`.
        if (registry == nullptr) {
            return all;
        }
        all.reserve(apps.size());
        for (const MeetingDetectionApp& app : apps) {
            all.append(find(*registry, app));
        }
        return all;
    };
    co_return co_await OffThread::onPool(QThreadPool::globalInstance(), std::move(job));
}

QIcon MeetingDetectionApplicationResolver::icon(const Found& found) {
    // Theme and file are both tried for one picture before the next, so a running executable's
    // file beats the installed entry's theme icon.
    for (const Picture& picture : found.pictures) {
        if (!picture.themeName.isEmpty() && QIcon::hasThemeIcon(picture.themeName)) {
            return QIcon::fromTheme(picture.themeName);
        }
        if (!picture.image.isNull()) {
            return QIcon(QPixmap::fromImage(picture.image));
        }
    }
    return {};
}

QImage MeetingDetectionApplicationResolver::readPicture(const QString& file) {
    if (file.isEmpty()) {
        return {};
    }
    QImageReader reader(file);
    const QSize natural = reader.size();
    // A drawing has no pixels of its own; a large picture is read smaller.
    if (natural.isValid() && (natural.width() > kPictureSide || natural.height() > kPictureSide ||
                              reader.format() == "svg" || reader.format() == "svgz")) {
        // A 512x256 picture is read at 128x64 and a 64x64 bitmap as it is, while a 64x64 drawing
        // is drawn at 128x128.
        reader.setScaledSize(natural.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    return image;
}

// The reference points into the cache and may dangle after the next insertion, so callers copy the
// field they need at once. Negative answers are cached too.
const MeetingDetectionApplicationResolver::Lookup&
MeetingDetectionApplicationResolver::lookup(const MeetingDetectionApp& app) const {
    const std::chrono::nanoseconds now = clock_.uptime();
    const auto maximumAge =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(kCacheSeconds));
    const auto cached = cache_.constFind(app.bundleID);
    if (cached != cache_.constEnd() && now - cached->takenAt < maximumAge) {
        return *cached;
    }
    const Found found = find(registry_, app);
    Lookup fresh;
    // Stamped with the time before the search, so a slow search counts towards the entry's age.
    fresh.takenAt = now;
    fresh.installed = found.installed;
    fresh.icon = icon(found);
    return *cache_.insert(app.bundleID, fresh);
}

} // namespace corvel
