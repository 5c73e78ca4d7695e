#pragma once

#include "audio/CaptureTapRegistry.h"
#include "foundation/SerialWorker.h"
#include "foundation/TaskHandle.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <memory>

namespace corvel {

// What the sound server lets the app capture. There is no per-app grant on Linux: system audio
// is available when the server answers and has an output monitor (the probe keeps the tap it
// made so that the next recording can adopt it), the microphone when the server offers a source
// that is not a monitor. Main thread only; blocking calls to the server go to a worker.
class PermissionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool screenRecordingPermissionGranted READ screenRecordingPermissionGranted NOTIFY
                   screenRecordingPermissionGrantedChanged)
    Q_PROPERTY(bool hasMicrophonePermission READ hasMicrophonePermission WRITE setHasMicrophonePermission
                   NOTIFY hasMicrophonePermissionChanged)
    Q_PROPERTY(
        bool hasAudioCapturePermission READ hasAudioCapturePermission NOTIFY hasAudioCapturePermissionChanged)

public:
    // Starts reading the microphone's availability; shows nothing and creates no tap.
    explicit PermissionManager(std::shared_ptr<CaptureTapRegistry> taps, QObject* parent = nullptr);
    ~PermissionManager() override;

    bool screenRecordingPermissionGranted() const { return screenRecordingPermissionGranted_; }
    bool hasMicrophonePermission() const { return hasMicrophonePermission_; }
    bool hasAudioCapturePermission() const { return hasAudioCapturePermission_; }
    // The recording start writes the answer of its own microphone check here.
    void setHasMicrophonePermission(bool value);

    // Checks the microphone and probes system audio; returns at once.
    void refreshPermissions();
    void requestMicrophonePermission();
    void requestAudioCapturePermission();

    // The microphone check and the probe themselves, for callers that want to wait.
    QCoro::Task<void> checkMicrophoneAccess();
    QCoro::Task<void> probeAudioCapturePermission();
    // Whether a system-audio probe is running: until it answers, the grant is not known yet.
    bool isProbingAudioCapture() const { return probeTask_.isValid() && !probeTask_.isFinished(); }
    // Waits for the probe that is running, if any; returns at once otherwise.
    QCoro::Task<void> audioCaptureProbeAnswered();

    // Hands the held probe tap to the caller (0 when none) and forgets it.
    uint32_t takePermissionTapID();
    // Holds a tap a stopped recorder gave back, destroying the one held before. 0 changes nothing.
    void holdReusedTapID(uint32_t tapID);
    uint32_t permissionTapID() const { return permissionTapID_; }

Q_SIGNALS:
    void screenRecordingPermissionGrantedChanged(bool value);
    void hasMicrophonePermissionChanged(bool value);
    void hasAudioCapturePermissionChanged(bool value);

private:
    void setHasAudioCapturePermission(bool value);
    void destroyHeldTap();

    std::shared_ptr<CaptureTapRegistry> taps_;
    bool screenRecordingPermissionGranted_ = false;
    bool hasMicrophonePermission_ = false;
    bool hasAudioCapturePermission_ = false;
    uint32_t permissionTapID_ = 0;
    TaskHandle<void> microphoneTask_;
    TaskHandle<void> probeTask_;
    SerialWorker worker_;
};

} // namespace corvel
