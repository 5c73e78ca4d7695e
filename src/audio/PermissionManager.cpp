#include "audio/PermissionManager.h"

#include "audio/MicrophoneDiscovery.h"
#include "foundation/AppLogger.h"

#include <QPointer>

namespace corvel {

PermissionManager::PermissionManager(std::shared_ptr<CaptureTapRegistry> taps, QObject* parent)
    : QObject(parent)
    , taps_(std::move(taps))
    , worker_(QStringLiteral("Corvel.PermissionManager")) {
    requestMicrophonePermission();
}

PermissionManager::~PermissionManager() {
    microphoneTask_.cancel();
    probeTask_.cancel();
    destroyHeldTap();
}

void PermissionManager::setHasMicrophonePermission(bool value) {
    if (value != hasMicrophonePermission_) {
        hasMicrophonePermission_ = value;
        Q_EMIT hasMicrophonePermissionChanged(value);
    }
}

void PermissionManager::setHasAudioCapturePermission(bool value) {
    if (value != hasAudioCapturePermission_) {
        hasAudioCapturePermission_ = value;
        Q_EMIT hasAudioCapturePermissionChanged(value);
    }
}

void PermissionManager::refreshPermissions() {
    requestMicrophonePermission();
    requestAudioCapturePermission();
}

void PermissionManager::requestMicrophonePermission() {
    microphoneTask_ = TaskHandle<void>::start([this](CancellationToken) { return checkMicrophoneAccess(); });
}

void PermissionManager::requestAudioCapturePermission() {
    // The recording model and the window's activation both ask at start: a probe already under way
    // answers both, rather than a second sound-server connection and tap right behind it.
    if (isProbingAudioCapture()) {
        return;
    }
    probeTask_ = TaskHandle<void>::start([this](CancellationToken) { return probeAudioCapturePermission(); });
}

QCoro::Task<void> PermissionManager::checkMicrophoneAccess() {
    const QPointer<PermissionManager> self(this);
    auto list = [] { return MicrophoneDiscovery::availableDevices(); };
    const auto devices = co_await worker_.run(std::move(list));
    if (self) {
        setHasMicrophonePermission(!devices.empty());
    }
}

QCoro::Task<void> PermissionManager::probeAudioCapturePermission() {
    const QPointer<PermissionManager> self(this);
    const auto taps = taps_;
    destroyHeldTap();
    auto create = [taps] { return taps->createTap(); };
    const CaptureTapRegistry::Created created = co_await worker_.run(std::move(create));
    if (!self) {
        // Nobody is left to hold it.
        taps->destroyTap(created.tapID);
        co_return;
    }
    // A probe that finished after another one started: keep only one tap held.
    destroyHeldTap();
    const bool granted = created.tapID != 0;
    permissionTapID_ = created.tapID;
    setHasAudioCapturePermission(granted);
    AppLogger::lifecycle().info(QStringLiteral("Audio capture permission: %1 (status=%2 tapID=%3 held=%4)")
                                    .arg(granted ? QStringLiteral("true") : QStringLiteral("false"))
                                    .arg(created.status)
                                    .arg(created.tapID)
                                    .arg(permissionTapID_));
}

QCoro::Task<void> PermissionManager::audioCaptureProbeAnswered() {
    if (!isProbingAudioCapture()) {
        co_return;
    }
    const TaskHandle<void> probe = probeTask_;
    try {
        co_await probe.result();
    } catch (...) {
        // A cancelled probe has no answer; the grant stays as it was.
    }
}

uint32_t PermissionManager::takePermissionTapID() {
    return std::exchange(permissionTapID_, 0);
}

void PermissionManager::holdReusedTapID(uint32_t tapID) {
    if (tapID == 0 || tapID == permissionTapID_) {
        return;
    }
    destroyHeldTap();
    permissionTapID_ = tapID;
}

void PermissionManager::destroyHeldTap() {
    if (const uint32_t held = std::exchange(permissionTapID_, 0); held != 0) {
        // Closing the connection joins the sound server's event thread: not on the main thread.
        worker_.post([taps = taps_, held] { taps->destroyTap(held); });
    }
}

} // namespace corvel
