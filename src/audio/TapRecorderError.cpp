/*
 * Turns an error kind and its status number into a fixed English message, which the constructor
 * builds once and keeps for what().
 */
#include "audio/TapRecorderError.h"

namespace corvel {

TapRecorderError::TapRecorderError(Kind kind, int32_t status)
    : kind_(kind)
    , status_(status)
    , what_(description().toStdString()) {}

// Only the two texts with a %1 place show status_, so status 5 reads "(status 5)"; for the other
// kinds it still counts in status() and in comparisons.
QString TapRecorderError::description() const {
    switch (kind_) {
    case Kind::tapCreationFailed:
        return QStringLiteral(
                   "Sound server connection for system audio failed (status %1). Check that PulseAudio "
                   "or PipeWire is running.")
            .arg(status_);
    case Kind::aggregateDeviceFailed:
        return QStringLiteral("System audio capture source could not be set up (status %1).").arg(status_);
    case Kind::tapPermissionDenied:
        return QStringLiteral(
            "System audio cannot be captured: the sound server offers no output monitor. Check "
            "that an output device is configured.");
    case Kind::tapFormatUnreadable:
        return QStringLiteral("Could not read tap audio format.");
    case Kind::micDeviceUnavailable:
        return QStringLiteral(
            "Microphone input device is not ready. Check that a microphone is connected and try again.");
    case Kind::notRecording:
        return QStringLiteral("No recording in progress.");
    }
    // Reached only if kind_ holds a value outside the enumerators; the message is then empty.
    return {};
}

} // namespace corvel
