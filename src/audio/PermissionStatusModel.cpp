/*
 * Holds three permission flags and signals each one only when its value changes. The constructor
 * sets the starting values silently, so a listener must read them once before relying on the
 * signals.
 */
#include "audio/PermissionStatusModel.h"

namespace corvel {

PermissionStatusModel::PermissionStatusModel(bool hasScreenRecordingPermission, bool hasMicrophonePermission,
                                             bool hasAudioCapturePermission, QObject* parent)
    : QObject(parent)
    , hasScreenRecordingPermission_(hasScreenRecordingPermission)
    , hasMicrophonePermission_(hasMicrophonePermission)
    , hasAudioCapturePermission_(hasAudioCapturePermission) {}

void PermissionStatusModel::setHasScreenRecordingPermission(bool value) {
    if (value != hasScreenRecordingPermission_) {
        // Stored before the signal, so a slot that reads the flag back sees the new value. Writing
        // an equal value emits nothing, which keeps two linked models from echoing each other.
        hasScreenRecordingPermission_ = value;
        Q_EMIT hasScreenRecordingPermissionChanged(value);
    }
}

void PermissionStatusModel::setHasMicrophonePermission(bool value) {
    if (value != hasMicrophonePermission_) {
        hasMicrophonePermission_ = value;
        Q_EMIT hasMicrophonePermissionChanged(value);
    }
}

void PermissionStatusModel::setHasAudioCapturePermission(bool value) {
    if (value != hasAudioCapturePermission_) {
        hasAudioCapturePermission_ = value;
        Q_EMIT hasAudioCapturePermissionChanged(value);
    }
}

} // namespace corvel
