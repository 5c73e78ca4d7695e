/*
 * Runs a real recording client against a private sound server and follows its call through the
 * real input monitor and the controller to the prompt and the inbox. The fixture hands over that
 * monitor through inputSource(). Waits on the sound side poll in real time, while the delay before
 * the withdrawal passes by advancing the clock by hand.
 */
#include "ControllerFixture.h"
#include "DetectionSoundServer.h"
#include "RecordingClient.h"

#include "detection/CoreAudioMeetingInputMonitor.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

using namespace corvel;
using namespace corvel::test;

namespace {

constexpr int kGenerousMs = 30000;

// The real monitor on a private sound server, the controller and the real prompt model.
class DetectionEndToEndTest : public ControllerFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(DetectionSoundServer::start(server)) << server.daemonLog().toStdString();
        realMonitor = std::make_unique<CoreAudioMeetingInputMonitor>();
        // inputSource() dereferences realMonitor, so the monitor has to exist before the base
        // SetUp can ask for it.
        ControllerFixture::SetUp();
        ASSERT_TRUE(spinUntil([&] { return realMonitor->completedPassCount() >= 1; }, kGenerousMs));
    }
    void TearDown() override {
        // The base goes down first, while the monitor behind the inputSource() reference still
        // exists.
        ControllerFixture::TearDown();
        realMonitor.reset();
    }
    MeetingInputMonitoring& inputSource() override { return *realMonitor; }

    PrivatePulseServer server;
    std::unique_ptr<CoreAudioMeetingInputMonitor> realMonitor;
};

} // namespace

TEST_F(DetectionEndToEndTest, ACallPromptsAnUnansweredEndFilesTheMissedCallAndTheNextCallPromptsAgain) {
    center->attachInbox(QStringLiteral("user-a"));
    const QString folder = server.scratch(QStringLiteral("bin"));
    const QString microphone = QString::fromLatin1(DetectionSoundServer::kMicrophone);
    const auto hasNotice = [&](const QString& key) {
        return std::any_of(center->notices().cbegin(), center->notices().cend(),
                           [&](const AppNotice& notice) { return notice.deduplicationKey == key; });
    };

    auto zoom = RecordingClient::pacat(folder, QStringLiteral("zoom"), microphone);
    ASSERT_TRUE(
        spinUntil([&] { return hasNotice(QStringLiteral("meeting-detected:us.zoom.xos")); }, kGenerousMs));

    zoom->quit();
    // The withdrawal has to be pending before the clock moves, so that the 30 seconds count
    // towards it.
    ASSERT_TRUE(spinUntil([&] { return !controller->pendingPromptWithdrawals().empty(); }, kGenerousMs));
    clock.advance(30);
    EXPECT_FALSE(prompts->activePrompt());
    ASSERT_EQ(center->inboxNotices().size(), 1);
    EXPECT_TRUE(center->inboxNotices().constFirst().deduplicationKey.startsWith(
        QStringLiteral("call-not-recorded-")));

    // The same program name again: the missed call filed above must not hold back a new prompt.
    auto again = RecordingClient::pacat(folder, QStringLiteral("zoom"), microphone);
    ASSERT_TRUE(spinUntil([&] { return prompts->activePrompt().has_value(); }, kGenerousMs));
    EXPECT_EQ(prompts->activePrompt()->app.bundleID, QStringLiteral("us.zoom.xos"));
}
