#pragma once

#include "notices/MeetingDetectionApp.h"
#include "platform/ApplicationRegistry.h"

#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace corvel {

class AsyncClock;

// Finds the icon of a meeting app or browser that meeting detection knows, and whether the app is
// installed, through the desktop's application registry. Views ask while they paint, so each app's
// answers are kept for five seconds (on the clock's uptime) before the registry is asked again.
//
// An app counts as installed when a process runs under one of its catalogue identifiers or a desktop
// entry is named after one. Its icon is the one named after the running executable (in the icon theme,
// or as a picture in the application folders' icon folders) when there is one; otherwise the installed
// entry's icon (its path, the theme icon of its name, or the picture found for it); otherwise none.
// Main thread; `find` and `findAll` gather the same answers without the main thread.
class MeetingDetectionApplicationResolver {
public:
    static constexpr double kCacheSeconds = 5;
    // The side pictures are read at, at most: a large tile on a screen of ratio 2.
    static constexpr int kPictureSide = 128;

    // A picture that may stand for an app: the name the icon theme may know it by, and the picture
    // file found for it, already read (null when there is none or it cannot be read).
    struct Picture {
        QString themeName;
        QImage image;
    };

    // What the desktop tells of one app. Gathered without the icon theme (which only the main thread
    // may ask), so a worker thread can find it and the main thread turn it into an icon.
    struct Found {
        QString bundleID;
        bool installed = false;
        // Best first: the running executable's, then the installed entry's.
        QList<Picture> pictures;
    };

    // Not owned; both outlive the resolver.
    MeetingDetectionApplicationResolver(const ApplicationRegistry& registry, const AsyncClock& clock);

    // A null icon when the app is neither running with a themed icon nor installed with one.
    QIcon icon(const MeetingDetectionApp& app) const;
    bool isInstalled(const MeetingDetectionApp& app) const;

    // The identifiers under which `app` may run or be installed: its bundle identifier, then the
    // other identifiers its catalogue row lists, sorted.
    static QStringList identifiers(const MeetingDetectionApp& app);
    // Asks `registry` about `app` and reads its pictures. Any thread, as long as `registry` may be
    // asked from it.
    static Found find(const ApplicationRegistry& registry, const MeetingDetectionApp& app);
    // `find` for each of `apps` on the global thread pool, in their order. The registry is shared
    // with the work, so the caller may go while it runs.
    static QCoro::Task<QList<Found>> findAll(std::shared_ptr<const ApplicationRegistry> registry,
                                             QList<MeetingDetectionApp> apps);
    // The icon of what was found: the first picture whose name the icon theme knows, as the theme
    // draws it, else its picture; null when none stands. Main thread.
    static QIcon icon(const Found& found);
    // The picture file read and fitted within `kPictureSide` (a drawing drawn at that side); null when
    // there is no file or it cannot be read. Any thread.
    static QImage readPicture(const QString& file);

private:
    struct Lookup {
        std::chrono::nanoseconds takenAt{};
        bool installed = false;
        QIcon icon;
    };

    const Lookup& lookup(const MeetingDetectionApp& app) const;

    const ApplicationRegistry& registry_;
    const AsyncClock& clock_;
    mutable QHash<QString, Lookup> cache_;
};

} // namespace corvel
