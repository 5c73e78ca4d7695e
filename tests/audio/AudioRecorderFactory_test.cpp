/*
 * Checks which recorder the factory builds by casting its result to the concrete types. The first
 * half needs a reachable Pulse server; the second points PULSE_SERVER at a socket that does not
 * exist to force the other choice.
 */
#include "audio/AudioRecorderFactory.h"
#include "audio/CoreAudioTapRecorder.h"
#include "audio/ScreenCaptureRecorder.h"
#include "foundation/SystemClock.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

using corvel::AudioRecorderFactory;
using corvel::CaptureTapRegistry;

TEST(AudioRecorderFactory, PrimaryWhenAPulseServerAnswersElsePipeWire) {
    corvel::SystemClock clock;
    auto taps = std::make_shared<CaptureTapRegistry>();
    const uint32_t probeTap = taps->createTap().tapID;
    // Zero must not be a real tap ID, since the later calls pass it for no tap to adopt.
    ASSERT_NE(probeTap, 0U);
    auto recorder = corvel::test::runSync(AudioRecorderFactory::makeRecorder(taps, clock, probeTap));
    auto* primary = dynamic_cast<corvel::CoreAudioTapRecorder*>(recorder.get());
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->adoptedTapID(), probeTap);
    recorder = corvel::test::runSync(AudioRecorderFactory::makeRecorder(taps, clock, 0));
    EXPECT_NE(dynamic_cast<corvel::CoreAudioTapRecorder*>(recorder.get()), nullptr);

    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/corvel-test-socket");
    recorder = corvel::test::runSync(AudioRecorderFactory::makeRecorder(taps, clock, 0));
    // Restored before the check, because the environment is shared by the whole test process.
    if (saved.isEmpty()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", saved);
    }
    EXPECT_NE(dynamic_cast<corvel::ScreenCaptureRecorder*>(recorder.get()), nullptr);
    EXPECT_TRUE(taps->destroyTap(probeTap));
}
