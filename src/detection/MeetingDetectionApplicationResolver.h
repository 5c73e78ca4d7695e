#pragma once

#include "notices/MeetingDetectionApp.h"
#include "platform/ApplicationRegistry.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <chrono>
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
// Main thread.
class MeetingDetectionApplicationResolver {
public:
    static constexpr double kCacheSeconds = 5;

    // Not owned; both outlive the resolver.
    MeetingDetectionApplicationResolver(const ApplicationRegistry& registry, const AsyncClock& clock);

    // A null icon when the app is neither running with a themed icon nor installed with one.
    QIcon icon(const MeetingDetectionApp& app) const;
    bool isInstalled(const MeetingDetectionApp& app) const;

    // The identifiers under which `app` may run or be installed: its bundle identifier, then the
    // other identifiers its catalogue row lists, sorted.
    static QStringList identifiers(const MeetingDetectionApp& app);
    // The icon an entry names: an absolute path's picture, the theme icon of the name, or the
    // picture file found for it; null when none of them exists.
    static QIcon entryIcon(const InstalledApplication& application);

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
