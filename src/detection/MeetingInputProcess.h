#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QString>
#include <QtGlobal>

namespace corvel {

// A process of a catalogued application that has at least one recording stream on the sound
// server: the input monitor's unit of observation.
struct MeetingInputProcess {
    qint32 pid = 0;
    MeetingDetectionApp app;     // the catalogue row that matched
    QString rawIdentifier;       // the identifier that matched it
    bool isRunningInput = false; // a stream of it records, uncorked, from a source that is no sink monitor

    friend bool operator==(const MeetingInputProcess&, const MeetingInputProcess&) = default;
};

} // namespace corvel
