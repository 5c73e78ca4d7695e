#include "road/RoadFixture.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace corvel {
namespace {

using test::RoadFixture;
using test::runSync;

// The recordings folder is a tmpfs of 256 KiB: about 5.4 s of 24 kHz audio fit, then every write
// fails with ENOSPC, as on a full disk.
class RoadDiskFull : public RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The app's folders follow the XDG variables of the test's tree.
        places_.exportXDG();
        ASSERT_TRUE(places_.recordingsFolder().startsWith(places_.root))
            << places_.recordingsFolder().toStdString();
        ASSERT_TRUE(QDir().mkpath(places_.recordingsFolder()));
        const QByteArray folder = places_.recordingsFolder().toLocal8Bit();
        if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
        }
        mounted_ = folder;
    }

    void TearDown() override {
        RoadFixture::TearDown();
        if (!mounted_.isEmpty()) {
            ::umount2(mounted_.constData(), MNT_DETACH);
        }
    }

    QByteArray mounted_;
};

TEST_F(RoadDiskFull, TheUserSeesTheFullDiskWhileTheRecordingAndItsLiveStreamGoOn) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));

    playTone(14);
    const Started recording = startRecording();
    ASSERT_FALSE(recording.clientID.isEmpty());

    // The disk fills after about 5.4 s; a second of refused writes later the user is told.
    ASSERT_TRUE(test::spinUntil([this] { return app_->status().recordingError().has_value(); }, 30000))
        << "no error shown while the disk refuses the audio";
    const RecordingError shown = *app_->status().recordingError();
    ASSERT_TRUE(shown.underlyingError.has_value());
    EXPECT_EQ(shown.underlyingError->code(), AppError::Code::diskFull);
    EXPECT_EQ(app_->status().errorMessage().value_or(QString()), shown.message);
    EXPECT_EQ(app_->status().state(), RecordingState::recording) << "the recording goes on";

    runFor(3.0);
    EXPECT_EQ(app_->status().state(), RecordingState::recording);
    stopRecording();

    const QByteArray recorded = pcmOf(recording.wav);
    const std::optional<standin::StandInRoad::Recording> held = serviceRecording(recording.clientID);
    ASSERT_TRUE(held && held->finished);
    EXPECT_LT(recorded.size(), 6 * standin::StandInRoad::kBytesPerSecond) << "the disk was full";
    EXPECT_GT(held->audio.size(), recorded.size() + 3 * standin::StandInRoad::kBytesPerSecond)
        << "the live stream kept the audio the disk refused: " << held->audio.size() << " bytes";
    EXPECT_TRUE(held->audio.startsWith(recorded)) << "the file is the stream's beginning";
}

} // namespace
} // namespace corvel
