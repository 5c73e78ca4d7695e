#pragma once

#include "notices/MeetingDetectionApp.h"
#include "notices/MeetingDetectionAppDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// The meeting applications and browsers that meeting detection watches, and the identifiers under
// which their processes show up (the desktop identifiers and Flatpak ids on Linux next to the
// original ones). A constant table, built once on first use from any thread and never changed, so
// the monitor's thread and the main thread read it without locks.
class MeetingDetectionCatalog {
public:
    MeetingDetectionCatalog() = delete;

    // One definition per application, in catalogue order.
    static const QList<MeetingDetectionAppDefinition>& definitions();

    static QList<MeetingDetectionApp> apps();
    static QList<MeetingDetectionApp> meetingApps();
    static QList<MeetingDetectionApp> browserApps();
    // The canonical bundle identifier of every application, sorted by plain string comparison.
    static QStringList defaultSelectedBundleIDs();

    // The canonical application a process identifier belongs to, matched without regard to case:
    // the first row whose exact identifiers hold it, or (browsers only) one of whose prefixes it
    // starts with.
    static std::optional<MeetingDetectionApp> app(const QString& bundleID);
};

} // namespace corvel
