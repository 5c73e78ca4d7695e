/*
 * Checks a note audio player against a fake playback engine and a hand-moved clock, so no sound
 * device or real waiting is involved. A factory in the fixture hands the player each engine and
 * keeps a weak pointer to it, through which a test sets positions, emits reports and sees when the
 * player has dropped the engine. Engine reports are queued, so a test runs the event loop before
 * it looks at the player's state. Local files and streams are both covered, along with their
 * failures.
 */
#include "notes/MeetingNoteAudioPlayer.h"

#include "foundation/UserDefaults.h"
#include "support/Coro.h"
#include "support/FakeNotePlaybackEngine.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TempDirFixture.h"

#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <limits>

namespace corvel {
namespace {

using FakeEngine = test::FakeNotePlaybackEngine;

class MeetingNoteAudioPlayerTest : public test::TempDirFixture {
protected:
    void SetUp() override {
        TempDirFixture::SetUp();
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        file = path(QStringLiteral("a.wav"));
        // An empty file is enough: the length comes from the fake engine, and here the path just
        // has to exist.
        QFile(file).open(QIODevice::WriteOnly);
    }

    // The lambda reads nextOpenError and nextLength when the player builds an engine, not when the
    // factory is made, so a test can change them between loads.
    NotePlaybackEngine::Factory factory() {
        return [this] {
            auto engine = std::make_unique<FakeEngine>();
            engine->openError = nextOpenError;
            engine->length = nextLength;
            engines.append(engine.get());
            return engine;
        };
    }
    // Usable only after a load has built an engine and while that engine lives; the pointer turns
    // null once it is destroyed.
    FakeEngine& engine() { return *engines.last(); }
    // Lets queued engine reports reach the player.
    void settle() { QCoreApplication::processEvents(); }

    // Holds the whole visible state, so one comparison also catches a field that changed when it
    // should not have.
    struct Snapshot {
        bool available, preparing, buffering, playing;
        double time, duration;
        std::optional<QString> error;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
        friend void PrintTo(const Snapshot& s, std::ostream* os) {
            *os << "available=" << s.available << " preparing=" << s.preparing << " buffering=" << s.buffering
                << " playing=" << s.playing << " time=" << s.time << " duration=" << s.duration
                << " error=" << s.error.value_or(QStringLiteral("-")).toStdString();
        }
    };
    Snapshot state() const {
        return {player.isAudioAvailable(), player.isPreparing(), player.isBuffering(), player.isPlaying(),
                player.currentTime(),      player.duration(),    player.errorMessage()};
    }

    UserDefaults defaults;
    ManualClock clock;
    QList<QPointer<FakeEngine>> engines;
    std::optional<NotePlaybackError> nextOpenError;
    double nextLength = 3;
    // Declared after the members it is built from, since members are initialised in order of
    // declaration and destroyed in reverse.
    MeetingNoteAudioPlayer player{defaults, clock, factory()};
    QString file;
};

TEST_F(MeetingNoteAudioPlayerTest, LoadsLocalFiles) {
    player.load(file);
    EXPECT_EQ(state(), (Snapshot{true, false, false, false, 0, 3, std::nullopt}));
    player.load(file); // the same file again changes nothing
    EXPECT_EQ(engines.size(), 1);

    // A missing file drops the old engine and builds none: the count is still just 2 once b.wav
    // has been loaded below.
    player.load(path(QStringLiteral("missing.wav")));
    EXPECT_EQ(state(), (Snapshot{false, false, false, false, 0, 0,
                                 QStringLiteral("The audio for this meeting is not available.")}));
    EXPECT_TRUE(engines[0].isNull());

    nextOpenError = NotePlaybackError{QStringLiteral("wav"), 1, QStringLiteral("not a recording")};
    const QString other = path(QStringLiteral("b.wav"));
    QFile(other).open(QIODevice::WriteOnly);
    player.load(other);
    EXPECT_EQ(player.errorMessage(), QStringLiteral("not a recording"));
    player.load(other); // also after a failed load
    EXPECT_EQ(engines.size(), 2);
    // Clears the error and lets the same path load again, which is why the next load builds a
    // third engine.
    player.markPreparing();
    EXPECT_EQ(state(), (Snapshot{false, true, false, false, 0, 0, std::nullopt}));
    nextOpenError.reset();
    player.load(other);
    EXPECT_EQ(engines.size(), 3);
    player.load(std::nullopt);
    EXPECT_EQ(state(), (Snapshot{false, false, false, false, 0, 0, std::nullopt}));
}

TEST_F(MeetingNoteAudioPlayerTest, TogglesSeeksAndFinishesLocally) {
    player.load(file);
    struct Case {
        double position;
        double expectedStart;
    };
    // The length is 3, so 2.95 counts as the end and restarts from 0, while 2.8 has 0.2 seconds
    // left and resumes where it was.
    for (const Case c : {Case{2.95, 0}, Case{2.8, 2.8}}) {
        engine().position = c.position;
        player.togglePlayback();
        EXPECT_TRUE(player.isPlaying());
        EXPECT_EQ(engine().position, c.expectedStart) << c.position;
        player.togglePlayback();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.currentTime(), c.expectedStart);
    }
    player.seek(-5);
    EXPECT_EQ(player.currentTime(), 0);
    player.seek(99);
    EXPECT_EQ(player.currentTime(), 3);
    // Clamped to 3 like a seek, but unlike a toggle it does not restart at the end.
    player.play(42);
    EXPECT_EQ(engine().position, 3);
    EXPECT_TRUE(player.isPlaying());
    engine().playing = false; // the end stops the engine
    Q_EMIT engine().finished(3);
    settle();
    EXPECT_EQ(state(), (Snapshot{true, false, false, false, 3, 3, std::nullopt}));

    engine().refusePlay = true;
    // Away from the end, so the refusal is met without a restart first.
    engine().position = 1;
    player.togglePlayback();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.errorMessage(), QStringLiteral("The audio could not be played."));

    nextLength = 0;
    QFile(path(QStringLiteral("x.wav"))).open(QIODevice::WriteOnly);
    player.load(path(QStringLiteral("x.wav")));
    // Position and length are both 0, which would otherwise look like the end.
    engine().position = 0;
    player.togglePlayback();
    EXPECT_TRUE(engine().seeks.isEmpty()); // a length of 0 never restarts
}

TEST_F(MeetingNoteAudioPlayerTest, ALocalEngineThatBreaksWhilePlayingStopsAndSaysSo) {
    player.load(file);
    player.togglePlayback();
    ASSERT_TRUE(player.isPlaying());
    engine().playing = false;
    Q_EMIT engine().failed(
        NotePlaybackError{QStringLiteral("pulse"), 6, QStringLiteral("The audio could not be played.")});
    settle();
    EXPECT_FALSE(player.isPlaying());
    // A local file stays available after a failure, unlike a stream, which has to be loaded again.
    EXPECT_TRUE(player.isAudioAvailable());
    EXPECT_EQ(player.errorMessage(), QStringLiteral("The audio could not be played."));
}

TEST_F(MeetingNoteAudioPlayerTest, StreamsThroughItsStates) {
    test::LogCapture logs;
    player.loadStream(QStringLiteral("a b/c"), 120, factory());
    EXPECT_EQ(engine().openedStream, QStringLiteral("a b/c"));
    EXPECT_EQ(state(), (Snapshot{false, true, false, false, 0, 120, std::nullopt}));
    // The same id keeps its engine, and the new length of 5 is ignored: the duration is still 120
    // below.
    player.loadStream(QStringLiteral("a b/c"), 5, factory());
    EXPECT_EQ(engines.size(), 1);

    player.seek(500);
    EXPECT_EQ(player.currentTime(), 120);
    // The time between loadStream and ready, which the log line reports as the startup.
    clock.advance(1.5);
    Q_EMIT engine().ready(std::numeric_limits<double>::quiet_NaN()); // indefinite: the known length stays
    settle();
    EXPECT_EQ(state(), (Snapshot{true, false, false, false, 120, 120, std::nullopt}));
    EXPECT_TRUE(logs.contains(QStringLiteral("audio.playback_ready note_id=a b/c startup=1.5 seconds")));

    player.togglePlayback(); // at the end: restarts from 0
    EXPECT_EQ(engine().seeks.last(), 0);
    EXPECT_TRUE(player.isPlaying());
    Q_EMIT engine().bufferEmptyChanged(true);
    settle();
    EXPECT_TRUE(player.isBuffering());
    // This report alone ends buffering; no bufferEmptyChanged(false) is needed.
    Q_EMIT engine().likelyToKeepUpChanged(true);
    settle();
    EXPECT_FALSE(player.isBuffering());
    Q_EMIT engine().finished(120);
    settle();
    EXPECT_EQ(state(), (Snapshot{true, false, false, false, 120, 120, std::nullopt}));

    player.load(std::nullopt);
    EXPECT_EQ(state(), (Snapshot{false, false, false, false, 0, 0, std::nullopt}));
    EXPECT_TRUE(engines[0].isNull());
}

TEST_F(MeetingNoteAudioPlayerTest, AFailedStreamLoadsAgainBeforePlaying) {
    test::LogCapture logs;
    player.loadStream(QStringLiteral("n1"), std::nullopt, factory());
    player.seek(10);
    EXPECT_EQ(player.currentTime(), 0); // duration still 0
    Q_EMIT engine().failed(std::nullopt);
    settle();
    EXPECT_EQ(state(),
              (Snapshot{false, false, false, false, 0, 0, QStringLiteral("The audio could not be played.")}));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("audio.playback_failed note_id=n1 domain=none code=0 detail=none")));

    // A toggle on a failed stream builds a fresh engine and remembers the wish to play; ready then
    // starts playback without a second toggle.
    player.togglePlayback();
    EXPECT_EQ(engines.size(), 2);
    EXPECT_TRUE(engines[0].isNull());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.isPreparing());
    EXPECT_EQ(player.errorMessage(), std::nullopt);
    Q_EMIT engine().ready(60);
    settle();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(engine().playing);

    Q_EMIT engine().failed(NotePlaybackError{QStringLiteral("api"), 401, QStringLiteral("Signed out")});
    settle();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(logs.contains(
        QStringLiteral("audio.playback_failed note_id=n1 domain=api code=401 detail=Signed out")));
}

TEST_F(MeetingNoteAudioPlayerTest, ReportsArrivingAfterThePlayerIsGoneDoNothing) {
    auto owned = std::make_unique<MeetingNoteAudioPlayer>(defaults, clock, factory());
    owned->loadStream(QStringLiteral("n"), 1, factory());
    FakeEngine* fake = engines.last();
    Q_EMIT fake->ready(5); // queued
    // The engine goes with the player, so fake must not be used after this, while its report is
    // still queued.
    owned.reset();
    settle();
    EXPECT_TRUE(engines.last().isNull());
    // Space and slash are percent-encoded, while the letters outside ASCII below stay as they are.
    EXPECT_EQ(MeetingNoteAudioPlayer::assetURL(QStringLiteral("a b/c")),
              QStringLiteral("corvel-audio://a%20b%2Fc"));
    EXPECT_EQ(MeetingNoteAudioPlayer::assetURL(QStringLiteral("Ünï-._~")),
              QStringLiteral("corvel-audio://Ünï-._~"));
    // Half a surrogate pair has no UTF-8 form to encode, so there is no URL.
    EXPECT_EQ(MeetingNoteAudioPlayer::assetURL(QString(QChar(0xD800))), std::nullopt);
}

} // namespace
} // namespace corvel
