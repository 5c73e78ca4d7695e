#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace corvel {

// One entry of the meeting application catalogue: the application and the bundle identifiers
// (exact, or by prefix) under which it may appear.
struct MeetingDetectionAppDefinition {
    MeetingDetectionApp app;
    QSet<QString> exactBundleIDs;
    QStringList bundleIDPrefixes;
};

} // namespace corvel
