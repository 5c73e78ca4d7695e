/*
 * Runs the permission manager against the PulseAudio test server, checking what counts as a
 * microphone and how long a probe's tap lives. The fixture shares one tap registry with the
 * manager it builds, so a test can count taps from outside while the manager deals in tap IDs,
 * with 0 standing for none. Coroutines are run to their end by `runSync`, and effects that may
 * land later are awaited with `spinUntil`.
 */
#include "audio/MicrophoneDiscovery.h"
#include "audio/PermissionManager.h"
#include "audio/PulseTestServer.h"
#include "support/Coro.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using corvel::CaptureTapRegistry;
using corvel::PermissionManager;
using corvel::test::PulseTestServer;
using corvel::test::runSync;
using corvel::test::spinUntil;

namespace {

class PermissionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PulseTestServer::isRunning()); }

    // The manager's own start-up check, finished.
    std::unique_ptr<PermissionManager> makeManager() {
        auto manager = std::make_unique<PermissionManager>(taps_);
        runSync(manager->checkMicrophoneAccess());
        return manager;
    }

    std::shared_ptr<CaptureTapRegistry> taps_ = std::make_shared<CaptureTapRegistry>();
};

// Points libpulse at a server that does not exist while it lives.
class NoSoundServer {
public:
    NoSoundServer()
        : saved_(qgetenv("PULSE_SERVER")) {
        qputenv("PULSE_SERVER", "unix:/nonexistent/corvel-test-socket");
    }
    ~NoSoundServer() {
        // `qgetenv` gives an empty array for an unset variable, so unsetting is what restores that
        // state.
        if (saved_.isEmpty()) {
            qunsetenv("PULSE_SERVER");
        } else {
            qputenv("PULSE_SERVER", saved_);
        }
    }
    NoSoundServer(const NoSoundServer&) = delete;
    NoSoundServer& operator=(const NoSoundServer&) = delete;

private:
    QByteArray saved_;
};

} // namespace

TEST_F(PermissionManagerTest, MicrophoneMeansASourceThatIsNotAMonitor) {
    auto manager = makeManager();
    EXPECT_FALSE(manager->hasMicrophonePermission()) << "the test server has only the sink's monitor";
    EXPECT_TRUE(corvel::MicrophoneDiscovery::availableDevices().empty());

    PulseTestServer::SineMicrophone microphone(QStringLiteral("corvel_perm_mic"), 440);
    // The spy is attached after the start-up check has finished, so the single signal expected
    // below is the change from false to true.
    QSignalSpy spy(manager.get(), &PermissionManager::hasMicrophonePermissionChanged);
    manager->refreshPermissions();
    ASSERT_TRUE(spinUntil([&] { return manager->hasMicrophonePermission(); }));
    EXPECT_EQ(spy.count(), 1);
    const auto devices = corvel::MicrophoneDiscovery::availableDevices();
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices.front().info.name, QStringLiteral("corvel_perm_mic"));
    EXPECT_FALSE(manager->screenRecordingPermissionGranted());
}

TEST_F(PermissionManagerTest, ProbeHoldsOneTapAndHandsItOverOnce) {
    corvel::test::LogCapture log;
    auto manager = makeManager();
    EXPECT_EQ(manager->takePermissionTapID(), 0U);

    runSync(manager->probeAudioCapturePermission());
    const uint32_t first = manager->permissionTapID();
    ASSERT_NE(first, 0U);
    EXPECT_TRUE(manager->hasAudioCapturePermission());
    EXPECT_TRUE(log.contains(
        QStringLiteral("Audio capture permission: true (status=0 tapID=%1 held=%1)").arg(first)));

    runSync(manager->probeAudioCapturePermission());
    ASSERT_TRUE(spinUntil([&] { return taps_->tapCount() == 1; }));
    EXPECT_FALSE(taps_->connection(first)) << "the first probe's tap went before the second was made";

    // Taking the tap leaves 0 behind, which is why a second take returns 0. Handing the same ID
    // back afterwards makes it the held tap again.
    const uint32_t taken = manager->takePermissionTapID();
    EXPECT_NE(taken, 0U);
    EXPECT_EQ(manager->takePermissionTapID(), 0U);

    manager->holdReusedTapID(taken);
    manager->holdReusedTapID(0);
    EXPECT_EQ(manager->permissionTapID(), taken) << "0 leaves the held tap alone";

    {
        // The guard must outlive the probe, which has to meet the missing server. A failed probe
        // also gives up the tap held from before, so both the ID and the registry's count end at
        // 0.
        const NoSoundServer absent;
        runSync(manager->probeAudioCapturePermission());
    }
    EXPECT_FALSE(manager->hasAudioCapturePermission());
    EXPECT_EQ(manager->permissionTapID(), 0U);
    ASSERT_TRUE(spinUntil([&] { return taps_->tapCount() == 0; }));
}

TEST_F(PermissionManagerTest, ReleasingTheManagerDestroysTheHeldTap) {
    auto manager = makeManager();
    runSync(manager->probeAudioCapturePermission());
    ASSERT_EQ(taps_->tapCount(), 1U);
    manager.reset();
    // The count is read without waiting, so the tap must be gone by the time the manager's
    // destructor returns.
    EXPECT_EQ(taps_->tapCount(), 0U);
}
