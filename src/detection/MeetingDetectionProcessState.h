#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QtGlobal>

namespace corvel {

// One observation of the input monitor: a process of a catalogued application started or stopped
// using audio input.
struct MeetingDetectionProcessState {
    MeetingDetectionApp app; // the catalogue's canonical record
    qint32 pid = 0;
    bool isRunningInput = false;

    friend bool operator==(const MeetingDetectionProcessState&,
                           const MeetingDetectionProcessState&) = default;
};

} // namespace corvel
