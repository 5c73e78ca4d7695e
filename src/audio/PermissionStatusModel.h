/*
 * Exposes three independent booleans as Qt properties that can be read, written and watched.
 * Writes go through the setters, which emit the matching signal on a change. Nothing here asks the
 * system about a permission: the flags hold what was last written.
 */
#pragma once

#include <QObject>

namespace corvel {

// The permission flags as the views show them; the recording view model keeps them equal to
// the permission manager's.
class PermissionStatusModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasScreenRecordingPermission READ hasScreenRecordingPermission WRITE
                   setHasScreenRecordingPermission NOTIFY hasScreenRecordingPermissionChanged)
    Q_PROPERTY(bool hasMicrophonePermission READ hasMicrophonePermission WRITE setHasMicrophonePermission
                   NOTIFY hasMicrophonePermissionChanged)
    Q_PROPERTY(bool hasAudioCapturePermission READ hasAudioCapturePermission WRITE
                   setHasAudioCapturePermission NOTIFY hasAudioCapturePermissionChanged)

public:
    // Takes all the starting values at once and emits nothing for them.
    PermissionStatusModel(bool hasScreenRecordingPermission, bool hasMicrophonePermission,
                          bool hasAudioCapturePermission, QObject* parent = nullptr);

    bool hasScreenRecordingPermission() const { return hasScreenRecordingPermission_; }
    bool hasMicrophonePermission() const { return hasMicrophonePermission_; }
    bool hasAudioCapturePermission() const { return hasAudioCapturePermission_; }

    void setHasScreenRecordingPermission(bool value);
    void setHasMicrophonePermission(bool value);
    void setHasAudioCapturePermission(bool value);

Q_SIGNALS:
    void hasScreenRecordingPermissionChanged(bool value);
    void hasMicrophonePermissionChanged(bool value);
    void hasAudioCapturePermissionChanged(bool value);

private:
    // These have no default values: the constructor has to be given all three, so none can be read
    // before it is set.
    bool hasScreenRecordingPermission_;
    bool hasMicrophonePermission_;
    bool hasAudioCapturePermission_;
};

} // namespace corvel
