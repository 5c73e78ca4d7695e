#include "SinkMonitor.h"
#include "ToneAudio.h"
#include "api/APIStandInFixture.h"
#include "audio/PulseTestServer.h"

#include "foundation/UserDefaults.h"
#include "notes/CorvelAudioResourceLoader.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/PulseNotePlaybackEngine.h"
#include "notes/StreamedAudioByteSource.h"
#include "support/DrainedEvents.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::PulseTestServer;
namespace ToneAudio = test::ToneAudio;

using test::SinkMonitor;
using test::waitForPlayback;

// A note's tone served by the stand-in as the service keeps it, played through the real loader,
// engine and sound server.
class NoteStreamPlayback : public test::APIStandInFixture {
protected:
    // The order matters: service(), client() and token() come from the base, so its SetUp() runs
    // first, and the scratch folder is checked before seed() encodes into it.
    void SetUp() override {
        APIStandInFixture::SetUp();
        ASSERT_TRUE(PulseTestServer::isRunning()) << "the test services' PulseAudio is not running";
        ASSERT_TRUE(scratch.isValid());
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        seed(QStringLiteral("m4a-note"), "mp4", "aac", "audio/mp4");
        seed(QStringLiteral("ogg-note"), "ogg", "libvorbis", "audio/ogg");
        // Both callbacks hand back the fixture's token. As coroutine lambdas they reach `this`
        // through the closure, which must stay alive until the coroutine ends.
        loader = std::make_unique<CorvelAudioResourceLoader>(
            client(), clock, [this]() -> QCoro::Task<QString> { co_return token(); },
            [this]() -> QCoro::Task<QString> { co_return token(); });
    }
    // The ID is the key in both maps, which pairs the bytes with their content type. It also names
    // the scratch file, such as m4a-note.mp4.
    void seed(const QString& id, const char* container, const char* codec, const QByteArray& type) {
        service().data().audio.insert(
            id,
            ToneAudio::compressed(container, codec, 3,
                                  scratch.filePath(id + QLatin1Char('.') + QString::fromLatin1(container))));
        service().data().audioTypes.insert(id, type);
    }
    // The outer lambda makes an engine, the inner one a byte source for a given note ID. The
    // loader is dereferenced only in the inner one, so it has to exist by then, not when streams()
    // is called.
    NotePlaybackEngine::Factory streams() {
        return [this] {
            return std::make_unique<PulseNotePlaybackEngine>(defaults, [this](const QString& noteID) {
                return std::make_unique<StreamedAudioByteSource>(*loader, noteID);
            });
        };
    }
    qint64 audioBytesFetched() const {
        qint64 total = 0;
        for (const QString& line : logs.matching(QStringLiteral("audio.http_response"))) {
            total = line.section(QStringLiteral("cumulative_bytes="), 1)
                        .section(QLatin1Char(' '), 0, 0)
                        .toLongLong();
        }
        return total;
    }

    QTemporaryDir scratch;
    UserDefaults defaults;
    ManualClock clock;
    test::LogCapture logs;
    // Declared last and so destroyed first, before the clock it was built with.
    std::unique_ptr<CorvelAudioResourceLoader> loader;
};

TEST_F(NoteStreamPlayback, StreamedNotesPlayToTheirEndWhateverTheServiceDoesWithRanges) {
    struct Case {
        const char* name;
        QString note;
        bool ignoreRange;
    };
    for (const Case& c :
         {Case{"aac in mp4", QStringLiteral("m4a-note"), false},
          Case{"vorbis in ogg", QStringLiteral("ogg-note"), false},
          Case{"aac in mp4 from a service ignoring Range", QStringLiteral("m4a-note"), true}}) {
        SCOPED_TRACE(c.name);
        // The set lives in the service across the loop, so an entry from one case would carry over
        // to the next.
        service().data().audioIgnoringRange.clear();
        if (c.ignoreRange) {
            service().data().audioIgnoringRange.insert(c.note);
        }
        MeetingNoteAudioPlayer player(defaults, clock, {});
        // Passes nothing where the other tests give 3.0, so the duration checked below has to come
        // from the stream.
        player.loadStream(c.note, std::nullopt, streams());
        // Preparing ends on failure too, so a failed load stops at the next line with its message
        // instead of using up the wait.
        ASSERT_TRUE(waitForPlayback([&] { return !player.isPreparing(); }));
        ASSERT_TRUE(player.isAudioAvailable()) << player.errorMessage().value_or(QString()).toStdString();
        EXPECT_NEAR(player.duration(), 3.0, 0.1);

        SinkMonitor recording;
        ASSERT_TRUE(recording.isRecording());
        player.togglePlayback();
        ASSERT_TRUE(waitForPlayback([&] { return !player.isPlaying(); }));
        EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
        EXPECT_FALSE(player.errorMessage().has_value());
        EXPECT_NEAR(recording.toneSeconds(), 3.0, 0.4);
    }
    // Covers every case of the loop, as the capture belongs to the fixture: an answer that ignores
    // Range must not be logged as a failed range.
    EXPECT_TRUE(logs.matching(QStringLiteral("audio.range_failed")).isEmpty());
}

TEST_F(NoteStreamPlayback, AStreamSeeksAndPlaysOnlyWhatFollows) {
    MeetingNoteAudioPlayer player(defaults, clock, {});
    player.loadStream(QStringLiteral("ogg-note"), 3.0, streams());
    ASSERT_TRUE(waitForPlayback([&] { return player.isAudioAvailable(); }));
    SinkMonitor recording;
    ASSERT_TRUE(recording.isRecording());
    player.play(2.0);
    EXPECT_EQ(player.currentTime(), 2.0);
    ASSERT_TRUE(waitForPlayback([&] { return !player.isPlaying(); }));
    EXPECT_NEAR(recording.toneSeconds(), player.duration() - 2.0, 0.4);
}

TEST_F(NoteStreamPlayback, AMissingNoteFailsTheStreamAndSaysSo) {
    MeetingNoteAudioPlayer player(defaults, clock, {});
    player.loadStream(QStringLiteral("no-such-note"), 3.0, streams());
    ASSERT_TRUE(waitForPlayback([&] { return !player.isPreparing(); }));
    EXPECT_FALSE(player.isAudioAvailable());
    EXPECT_EQ(player.errorMessage(), QStringLiteral("The audio could not be played."));
    EXPECT_EQ(logs.matching(QStringLiteral("audio.playback_failed")).size(), 1);
    // value(0) gives an empty string when no line matched, so the check fails instead of indexing
    // an empty list. The api domain tells a failed request from a decoding error.
    EXPECT_TRUE(logs.matching(QStringLiteral("audio.playback_failed"))
                    .value(0)
                    .contains(QStringLiteral("domain=api")));
}

TEST_F(NoteStreamPlayback, TearingDownMidStreamCancelsWhatIsOutstanding) {
    // Holds back one matching answer, so that the player can be destroyed while its request is
    // still waiting.
    service().scriptFault("GET", QStringLiteral("/v1/audio/.*"), standin::StandInFault::delay(2000), 1);
    // make_unique cannot deduce a type from {}, so the empty factory is spelled out.
    auto player = std::make_unique<MeetingNoteAudioPlayer>(defaults, clock, NotePlaybackEngine::Factory{});
    player->loadStream(QStringLiteral("m4a-note"), 3.0, streams());
    // The trailing space ends the event name, so longer names that begin the same way do not
    // match.
    ASSERT_TRUE(waitForPlayback([&] { return !logs.matching(QStringLiteral("audio.request ")).isEmpty(); }));
    player.reset();
    // The held answer goes out (or finds the client gone), and what came of it is handled.
    ASSERT_TRUE(waitForPlayback([&] { return service().delayedRequests() == 0; }));
    ASSERT_TRUE(test::drainEvents());
    // A cancelled request must not count as a failed one. The check means something only after the
    // events are drained, since a late failure would be logged there.
    EXPECT_TRUE(logs.matching(QStringLiteral("audio.range_failed")).isEmpty());
}

} // namespace
} // namespace corvel
