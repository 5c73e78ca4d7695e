/*
 * Runs the controller against a scripted service, a clock moved by hand and an in-memory
 * recording. The fixture's feed appends patterned audio to stream and hands it to the sink that
 * start returned; advancing the clock and then pumping Qt events lets the controller's coroutines
 * go on; received lays what the sessions got at its stream offsets, to compare with stream. A test
 * therefore has to start before it feeds, and pump after an event or a clock step before it checks
 * the outcome. The last tests cover the static merge and reconnect rules without a fixture.
 */
#include "transcription/LiveTranscriptionController.h"

#include "api/APIError.h"
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"
#include "transcription/RealtimeResumePlan.h"
#include "transcription/RealtimeTranscriptionSessionError.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/ScriptedRealtimeSession.h"
#include "transcription/TranscriptionText.h"

#include "support/Coro.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::ScriptedRealtimeProvider;
using test::ScriptedRealtimeSession;
using State = RecordingTranscriptModel::State;

// Fixed, because the lag warning is compared with a log line that contains it.
const QUuid kClientID(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
constexpr qint64 kBytesPerSecond = 48000;
constexpr qint64 kChunk = 960; // 20 ms

// The recording as the service must receive it, readable back like the WAV.
class StreamSource final : public RecordingPCMSource {
public:
    explicit StreamSource(const QByteArray& stream)
        : stream_(stream) {}
    std::optional<QByteArray> read(int64_t offset, int64_t count) override {
        // A range that runs past the recorded bytes gives nothing at all, not a shorter piece, and
        // does not count in reads.
        if (offset < 0 || offset + count > stream_.size())
            return std::nullopt;
        ++reads;
        return stream_.mid(offset, count);
    }
    int reads = 0;

private:
    // A reference, so audio fed after construction can be read as well; the byte array has to
    // outlive the reads.
    const QByteArray& stream_;
};

// Builds an output of one turn from 0 to end; end tells how far the transcript has come, which the
// lag test relies on.
TranscriptionOutput words(const QString& text, std::optional<double> end = {}) {
    return {text, {{QStringLiteral("Speaker 1"), text, 0.0, end}}, {}};
}

class LiveTranscriptionControllerTest : public ::testing::Test {
protected:
    void SetUp() override { makeController({}); }

    // Replaces the controller by one built on the provider held at this moment, so a test that
    // swaps the provider calls this afterwards. The failure count is not reset and goes on across
    // controllers.
    void makeController(LiveTranscriptionController::Limits limits) {
        controller = std::make_unique<LiveTranscriptionController>(model, *provider, clock, defaults, limits);
        QObject::connect(controller.get(), &LiveTranscriptionController::terminalFailure,
                         [this] { ++terminalFailures; });
    }

    // start gives a sink only when it succeeds; feed calls that sink, so nothing can be fed before
    // this. The pump lets the controller's work reach its first wait.
    void startRecording() {
        const std::optional<LiveTranscriptionController::AudioSink> started =
            test::runSync(controller->start(24000, kClientID, std::nullopt, QStringLiteral("Weekly")));
        ASSERT_TRUE(started);
        sink = *started;
        pump();
    }

    // Feeds `seconds` of 20 ms chunks whose bytes tell their stream offset.
    void feed(double seconds) {
        const qint64 count = std::llround(seconds * kBytesPerSecond / kChunk);
        for (qint64 i = 0; i < count; ++i) {
            QByteArray chunk(kChunk, Qt::Uninitialized);
            // The value follows the 16-bit sample index in the whole stream and repeats every 251
            // samples. A 960-byte chunk is 480 samples, no multiple of 251, so a lost, doubled or
            // shifted chunk changes the bytes: the first chunk starts with 0, the second with 480
            // * 7 % 251 = 97.
            for (qint64 b = 0; b < kChunk; ++b)
                chunk[b] = static_cast<char>(((stream.size() + b) / 2 * 7) % 251);
            stream += chunk;
            sink(chunk);
        }
    }

    static void pump() {
        // One pass may resume a coroutine that only then posts its next event, so a chain of steps
        // takes several passes.
        for (int i = 0; i < 40; ++i)
            QCoreApplication::processEvents();
    }

    // Runs the recording for `seconds` of the clock, feeding audio as a recorder would.
    void record(double seconds, double step = 0.02) {
        // Audio and clock advance together. A step should be a multiple of 0.02 s so that feed
        // gives whole chunks: 0.1 feeds five at a time and cuts the number of pumps in long
        // recordings.
        const int steps = static_cast<int>(std::llround(seconds / step));
        for (int i = 0; i < steps; ++i) {
            feed(step);
            clock.advance(step);
            pump();
        }
    }

    // Lets the clock run without new audio until `done`.
    template <typename Done>
    void runUntil(Done done, double limitSeconds = 3600) {
        // Gives up silently at the limit, so callers check afterwards whether the condition was
        // reached.
        for (double waited = 0; !done() && waited < limitSeconds; waited += 0.05) {
            clock.advance(0.05);
            pump();
        }
    }

    LiveTranscriptionResult finish() {
        std::optional<LiveTranscriptionResult> result;
        // The lambda has a name because its coroutine reads the captures through it after the
        // first suspension, when a temporary would be gone. The task starts at the call, but the
        // pacing of the remaining audio needs the clock to move, which runUntil provides.
        const auto finishing = [&]() -> QCoro::Task<void> { result = co_await controller->finish(); };
        const QCoro::Task<void> task = finishing();
        runUntil([&] { return result.has_value(); });
        return result.value_or(LiveTranscriptionResult{});
    }

    // Every session's bytes laid at their stream offsets.
    QByteArray received() const {
        QByteArray laid;
        for (const auto& session : provider->sessions) {
            // A resumed session starts at its own offset, so a replay is written over what is
            // already there: after 960000 bytes, a session resuming at 480000 lays its first byte
            // in the middle.
            qint64 offset = session->request.resumeBytes.value_or(laid.size());
            for (const QByteArray& bytes : session->sent) {
                // Grown first, so that replace overwrites bytes in place and does not push later
                // ones back.
                if (laid.size() < offset + bytes.size())
                    laid.resize(offset + bytes.size());
                laid.replace(offset, bytes.size(), bytes);
                offset += bytes.size();
            }
        }
        return laid;
    }

    ManualClock clock;
    UserDefaults defaults;
    RecordingTranscriptModel model;
    std::shared_ptr<ScriptedRealtimeProvider> provider = std::make_shared<ScriptedRealtimeProvider>();
    // Declared after the clock, defaults, model and provider it is built from, so it is destroyed
    // before them.
    std::unique_ptr<LiveTranscriptionController> controller;
    LiveTranscriptionController::AudioSink sink;
    QByteArray stream;
    int terminalFailures = 0;
};

TEST_F(LiveTranscriptionControllerTest, StartSendsTheRequestAndPacesHalfSecondFrames) {
    startRecording();
    const RealtimeTranscriptionRequest& request = provider->session()->request;
    EXPECT_EQ(request.sampleRate, 24000);
    EXPECT_EQ(request.numChannels, 1);
    EXPECT_EQ(request.audioFormat, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(request.languageHints, (QStringList{QStringLiteral("en"), QStringLiteral("id")}));
    EXPECT_EQ(request.clientID, kClientID);
    EXPECT_EQ(request.title, QStringLiteral("Weekly"));
    EXPECT_FALSE(request.resumeBytes);
    EXPECT_EQ(model.state(), State::connecting());

    struct Case {
        double queuedSeconds;
        double pause;
    };
    // A full frame pauses at 3x real time, at 1.1x with more than 60 s queued.
    for (const Case c : {Case{10, 0.5 / 3.0}, Case{70, 0.5 / 1.1}}) {
        clock.advance(1); // the previous pause is over and the loop waits for audio
        pump();
        // feed does not pump, so the whole amount is queued before the loop sees it, and the rate
        // is chosen with the full backlog in view.
        feed(c.queuedSeconds);
        pump();
        const auto sent = provider->session()->sent.size();
        EXPECT_EQ(provider->session()->sent.last().size(), 24000);
        // A frame holds 0.5 s, so the pause is 0.5 / 3 = 0.167 s or 0.5 / 1.1 = 0.455 s. One
        // millisecond short of it nothing more has gone out; one millisecond past it exactly one
        // frame has.
        clock.advance(c.pause - 0.001);
        pump();
        EXPECT_EQ(provider->session()->sent.size(), sent) << c.queuedSeconds;
        clock.advance(0.002);
        pump();
        EXPECT_EQ(provider->session()->sent.size(), sent + 1) << c.queuedSeconds;
        // Empties the queue, so that the next case has only its own backlog.
        runUntil([&] { return provider->session()->bytesSent() == stream.size(); });
    }
    EXPECT_EQ(model.state(), State::streaming());
    for (const QByteArray& frame : provider->session()->sent)
        EXPECT_LE(frame.size(), 24000);

    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(received(), stream);
    ASSERT_TRUE(result.delivery);
    EXPECT_EQ(result.delivery->bytesPerSecond, 48000);
    EXPECT_EQ(result.delivery->sessions, 1);
    EXPECT_TRUE(result.delivery->logLine(QStringLiteral("c"), {}, {}, clock.now())
                    .contains(QLatin1String(" captured_s=80.00 sent_s=80.00 ")));
    EXPECT_GT(result.delivery->maxSendBacklogSeconds, 60);
    EXPECT_EQ(result.failureMessage, std::nullopt);
    EXPECT_EQ(model.state(), State::idle());
    EXPECT_EQ(terminalFailures, 0);
}

TEST_F(LiveTranscriptionControllerTest, LiveAudioGoesOutInFramesOfOneWakeBatch) {
    struct Case {
        double wakeBatchSeconds;
        qint64 frameBytes;
    };
    // 1.04 s of 20 ms chunks: what is short of a batch at the end goes out with the finish.
    for (const Case c : {Case{0.5, 24000}, Case{0.1, 4800}, Case{0, kChunk}}) {
        SCOPED_TRACE(c.wakeBatchSeconds);
        LiveTranscriptionController::Limits limits;
        limits.wakeBatchSeconds = c.wakeBatchSeconds;
        makeController(limits);
        // received walks over all sessions and places the first at 0, so the sessions and bytes of
        // the previous case have to go.
        provider->sessions.clear();
        stream.clear();
        startRecording();
        clock.advance(1);
        pump();
        record(1.04);
        const QList<QByteArray> live = provider->session()->sent;
        // 52 chunks are 49920 bytes: 2 frames of 24000, 10 of 4800 or 52 of 960. In the first two
        // cases 1920 bytes wait for finish.
        EXPECT_EQ(live.size(), 52 * kChunk / c.frameBytes);
        for (const QByteArray& frame : live)
            EXPECT_EQ(frame.size(), c.frameBytes);

        finish();
        EXPECT_EQ(received(), stream);
    }
}

TEST_F(LiveTranscriptionControllerTest, ATokenFailureLeavesNoRun) {
    provider->openFailures.push_back(std::make_exception_ptr(APIError::notAuthenticated()));
    test::LogCapture log;
    EXPECT_EQ(test::runSync(controller->start(24000, kClientID, {}, {})), std::nullopt);
    EXPECT_EQ(model.state().kind, State::Kind::failed);
    EXPECT_FALSE(model.state().message.isEmpty());
    EXPECT_FALSE(log.matching(QStringLiteral("Live transcript setup failed: ")).isEmpty());
    // Taken before finish, which has to report the same text although no run exists.
    const QString message = model.state().message;
    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(result.output, std::nullopt);
    EXPECT_EQ(result.delivery, std::nullopt);
    EXPECT_EQ(result.failureMessage, message);
}

TEST_F(LiveTranscriptionControllerTest, AnOverflowBeforeReadBackEndsLiveTranscription) {
    startRecording();
    sink(QByteArray());                                  // ignored
    // 8 MiB at 48000 bytes a second are about 174.8 s; the extra second goes over. This test gives
    // the controller no source to read back from, so the overflow cannot be made up from the
    // recording.
    feed(8 * 1024 * 1024 / double(kBytesPerSecond) + 1); // more than the queue holds before the loop runs
    pump();
    EXPECT_EQ(terminalFailures, 1);
    EXPECT_EQ(model.state(), State::failed(RealtimeAudioQueue::overflowMessage()));
    feed(1);
    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(result.failureMessage, RealtimeAudioQueue::overflowMessage());
    ASSERT_TRUE(result.delivery);
    EXPECT_EQ(result.delivery->capturedBytes, stream.size());
    // At least the second fed after the failure; audio from the large feed may count here too.
    EXPECT_GE(result.delivery->capturedAfterRealtimeEndedBytes, kBytesPerSecond);
    EXPECT_TRUE(result.delivery->realtimeEndedAt);
}

TEST_F(LiveTranscriptionControllerTest, ADrainStallEndsThirtySecondsAfterTheLaterOfLastSendAndDrainStart) {
    struct Case {
        const char* name;
        double sendingAfterDrain; // seconds the sends keep succeeding after finish() began
    };
    for (const Case c :
         {Case{"stalls at the drain start", 0}, Case{"stalls five seconds into the drain", 5}}) {
        SCOPED_TRACE(c.name);
        provider = std::make_shared<ScriptedRealtimeProvider>();
        makeController({});
        stream.clear();
        terminalFailures = 0;
        startRecording();
        record(2);
        std::optional<LiveTranscriptionResult> result;
        const auto finishing = [&]() -> QCoro::Task<void> { result = co_await controller->finish(); };
        // Hangs before finish starts, so no send succeeds during the drain and the 30 s run from
        // its start.
        if (c.sendingAfterDrain == 0)
            provider->session()->sendMode = ScriptedRealtimeSession::SendMode::hang;
        feed(30); // a backlog the drain has to send
        const QCoro::Task<void> task = finishing();
        pump();
        double lastSend = clock.uptimeSeconds();
        if (c.sendingAfterDrain > 0) {
            // At three times real time the 30 s backlog takes about 10 s, so there is still audio
            // to send after 5 s.
            runUntil([&] { return clock.uptimeSeconds() >= lastSend + c.sendingAfterDrain; });
            lastSend = clock.uptimeSeconds();
            provider->session()->sendMode = ScriptedRealtimeSession::SendMode::hang;
            clock.advance(0.2); // the send under way still succeeds; the next one hangs
            pump();
            lastSend = clock.uptimeSeconds() - 0.2;
        }
        // The deadline is bracketed: no result 29.5 s after the last send or the drain start, and
        // one within the next 2 s.
        runUntil([&] { return clock.uptimeSeconds() >= lastSend + 29.5; }, 60);
        EXPECT_FALSE(result) << "stalled too early";
        runUntil([&] { return result.has_value(); }, 2);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->failureMessage, LiveTranscriptionController::drainStalledMessage());
        EXPECT_EQ(terminalFailures, 1);
    }
}

TEST_F(LiveTranscriptionControllerTest, CancelDuringASendResetsWithoutAFailure) {
    startRecording();
    provider->session()->sendMode = ScriptedRealtimeSession::SendMode::hang;
    // The hanging send is under way when cancel comes; it has to end without counting as a
    // failure.
    feed(1);
    pump();
    test::runSync(controller->cancel());
    EXPECT_EQ(terminalFailures, 0);
    EXPECT_EQ(model.state(), State::idle());
    EXPECT_TRUE(provider->session()->cancelled);
    feed(1); // the recorder may still deliver: nothing breaks
}

TEST_F(LiveTranscriptionControllerTest, EventsDriveTheModelAcrossAnInterruption) {
    startRecording();
    record(2);
    const auto first = provider->session();
    first->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("   "))));
    pump();
    EXPECT_EQ(model.state(), State::streaming());
    EXPECT_EQ(model.text(), QString());
    first->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("Hello"), 1.5)));
    pump();
    EXPECT_EQ(model.text(), QStringLiteral("Hello"));

    // What the session hands over when it breaks: settled output, and provisional words that the
    // next session gets as held words. Set before the interruption is yielded, since the
    // controller needs it from then on.
    first->checkpointValue.output = words(QStringLiteral("Hello there"), 1.8);
    first->checkpointValue.provisionalWords = {
        {QStringLiteral("Speaker 1"), QStringLiteral("maybe"), 1.9, 2.0}};
    first->stream.yield(RealtimeTranscriptionEvent::interrupted(QStringLiteral("network went away")));
    pump();
    EXPECT_EQ(model.state(), State::reconnecting());
    // Settled text and provisional words are shown as two paragraphs; the new session's text later
    // takes the place of "maybe".
    EXPECT_EQ(model.text(), QStringLiteral("Hello there\n\nmaybe"));

    record(1);
    ASSERT_EQ(provider->sessions.size(), 2);
    const auto second = provider->session();
    EXPECT_EQ(second->request.heldWords, first->checkpointValue.provisionalWords);
    EXPECT_EQ(model.state(), State::streaming());
    // A late acknowledgement of the old session still counts; its output does not.
    first->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("stale"))));
    second->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("General Kenobi"))));
    pump();
    EXPECT_EQ(model.text(), QStringLiteral("Hello there\n\nGeneral Kenobi"));

    const LiveTranscriptionResult result = finish();
    // The interruption is still reported although the second session recovered.
    EXPECT_EQ(result.failureMessage, QStringLiteral("network went away"));
    ASSERT_TRUE(result.output);
    EXPECT_EQ(result.output->transcript, QStringLiteral("Hello there\n\nGeneral Kenobi"));
    EXPECT_EQ(result.delivery->sessions, 2);
    EXPECT_EQ(received(), stream);
}

TEST_F(LiveTranscriptionControllerTest, ADroppedSessionResumesAtTheReplayFloor) {
    startRecording();
    record(20);
    const auto first = provider->session();
    ASSERT_EQ(first->bytesSent(), 20 * kBytesPerSecond);
    // One event names 15 s and the other 10 s; the replay starts at the lower, 10 * 48000 = 480000
    // bytes. The transcript resumes at the checkpoint's 12 s, a separate value from the audio
    // offset.
    first->stream.yield(RealtimeTranscriptionEvent::forkAck(15 * kBytesPerSecond));
    first->stream.yield(RealtimeTranscriptionEvent::transcriptSaved(10 * kBytesPerSecond));
    first->checkpointValue.resumeOffset = 12;
    first->checkpointValue.provisionalWords = {
        {QStringLiteral("Speaker 2"), QStringLiteral("held"), 12.5, 12.9}};
    first->stream.end(); // the connection dropped
    record(3);
    ASSERT_EQ(provider->sessions.size(), 2);
    const auto second = provider->session();
    EXPECT_EQ(second->request.resumeBytes, 480000);
    EXPECT_EQ(second->request.resumeFrom, 12);
    EXPECT_EQ(second->request.heldWords, first->checkpointValue.provisionalWords);
    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(received(), stream);
    EXPECT_EQ(result.failureMessage,
              QStringLiteral("The live transcription connection closed unexpectedly."));
    EXPECT_EQ(result.delivery->sentBytes, stream.size()); // replays are not counted again
}

// Sets up long outages with a small queue, so that the missed audio no longer fits in memory and
// has to be read back from source.
class OutageTest : public LiveTranscriptionControllerTest {
protected:
    // 20 s streamed and acknowledged, then the service refuses connections for `outage` seconds while the
    // recording goes on; the WAV can be read back from the start.
    void runOutage(double outage) {
        LiveTranscriptionController::Limits limits;
        limits.sendQueueMemoryBytes = 1024 * 1024; // about 22 s
        makeController(limits);
        startRecording();
        controller->readBacklog(source);
        record(20);
        const auto first = provider->session();
        first->stream.yield(RealtimeTranscriptionEvent::forkAck(20 * kBytesPerSecond));
        first->stream.yield(RealtimeTranscriptionEvent::transcriptSaved(20 * kBytesPerSecond));
        first->checkpointValue.resumeOffset = 20;
        pump();
        // More refusals than are needed: with waits growing to 5 s, even 905 s take fewer than 200
        // attempts.
        for (int i = 0; i < 1000; ++i)
            provider->openFailures.push_back(std::make_exception_ptr(
                RealtimeTranscriptionSessionError::recoverable(QStringLiteral("503"))));
        first->stream.yield(RealtimeTranscriptionEvent::interrupted(QStringLiteral("service unavailable")));
        record(outage, outage > 200 ? 0.1 : 0.02);
        provider->openFailures.clear();
        // Longer than the 5 s cap between attempts, so the next attempt falls into it and finds
        // the service accepting again.
        record(10);
    }

    std::shared_ptr<StreamSource> source = std::make_shared<StreamSource>(stream);
};

TEST_F(OutageTest, AConfirmedCatchUpReplaysTheWavAtFortyTimes) {
    // The session repeats the live point it was asked for; that is what confirms the catch-up.
    provider->prepare = [](ScriptedRealtimeSession& session) {
        session.liveFrom = session.request.liveFromBytes;
    };
    test::LogCapture log;
    runOutage(100);
    ASSERT_EQ(provider->sessions.size(), 2);
    const RealtimeTranscriptionRequest& request = provider->session()->request;
    EXPECT_EQ(request.resumeBytes, 20 * kBytesPerSecond);
    ASSERT_TRUE(request.liveFromBytes);
    // 20 s before the outage and 100 s in it: the live point cannot lie earlier than 120 s. The
    // catch-up runs from 20 s to there, which is the count checked at the end.
    EXPECT_GE(*request.liveFromBytes, 120 * kBytesPerSecond);
    EXPECT_GT(source->reads, 0);
    EXPECT_FALSE(log.matching(QStringLiteral("realtime.catch_up seconds=")).isEmpty());
    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(received(), stream);
    EXPECT_EQ(terminalFailures, 0);
    EXPECT_GT(result.delivery->localReadBytes, 0);
    EXPECT_EQ(result.delivery->catchUpBytes, *request.liveFromBytes - 20 * kBytesPerSecond);
}

TEST_F(OutageTest, AnUnconfirmedCatchUpFellTooFarBehind) {
    provider->prepare = [](ScriptedRealtimeSession& session) {
        // Two bytes, a single sample, away from the requested point is enough to count as not
        // confirmed. A session that asks for no live point is left alone.
        if (session.request.liveFromBytes)
            session.liveFrom = *session.request.liveFromBytes + 2;
    };
    runOutage(100);
    EXPECT_EQ(terminalFailures, 1);
    EXPECT_EQ(model.state(), State::failed(RealtimeResumePlan::fellBehindMessage()));
    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(result.failureMessage, RealtimeResumePlan::fellBehindMessage());
    EXPECT_EQ(terminalFailures, 1);
}

TEST_F(OutageTest, AnOutagePastTheCapIsOfflineTooLong) {
    runOutage(905);
    EXPECT_EQ(terminalFailures, 1);
    // No second session, even though the service accepts connections again for the last 10 s.
    EXPECT_EQ(provider->sessions.size(), 1);
    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(result.failureMessage, RealtimeResumePlan::offlineTooLongMessage());
}

TEST_F(LiveTranscriptionControllerTest, AStartDuringAFinishLeavesBothRunsWhole) {
    startRecording();
    record(2);
    const auto sessionA = provider->session();
    sessionA->holdFinish = true;
    sessionA->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("from A"))));
    pump();
    const QByteArray streamA = stream;

    int ticks = 0;
    // A timer of 0 ms fires as the event loop goes round, so a growing count shows that A's held
    // finish does not block the loop.
    QTimer zero;
    QObject::connect(&zero, &QTimer::timeout, [&] { ++ticks; });
    zero.start(0);

    std::optional<LiveTranscriptionResult> resultA;
    // The finish helper does not fit here, as it would run the clock until A is done and leave no
    // time to start B.
    const auto finishing = [&]() -> QCoro::Task<void> { resultA = co_await controller->finish(); };
    const QCoro::Task<void> finishA = finishing();
    pump();
    EXPECT_TRUE(sessionA->finishCalled);

    // B counts its bytes from 0; A's are kept in streamA.
    stream.clear();
    startRecording(); // B, while A's "finished" is held
    ASSERT_EQ(provider->sessions.size(), 2);
    const auto sessionB = provider->session();
    EXPECT_NE(sessionA, sessionB);
    EXPECT_FALSE(sessionA->cancelled);
    record(2);
    // A's late output has to reach A's result but not the model, which now shows B.
    sessionA->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("from A, later"))));
    sessionB->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("from B"))));
    pump();
    EXPECT_EQ(model.text(), QStringLiteral("from B"));
    const int ticksBefore = ticks;
    record(2); // the clock of A's held finish runs on
    EXPECT_GT(ticks, ticksBefore);
    sessionA->releaseFinish();
    runUntil([&] { return resultA.has_value(); });
    ASSERT_TRUE(resultA);
    EXPECT_EQ(resultA->output->transcript, QStringLiteral("from A, later"));
    EXPECT_EQ(resultA->delivery->capturedBytes, streamA.size());
    EXPECT_EQ(resultA->failureMessage, std::nullopt);
    EXPECT_EQ(sessionA->bytesSent(), streamA.size());
    EXPECT_EQ(model.text(), QStringLiteral("from B")); // A's reset leaves B's model alone
    EXPECT_EQ(model.state(), State::streaming());
    EXPECT_FALSE(sessionB->cancelled);
    EXPECT_EQ(terminalFailures, 0);

    record(1);
    const LiveTranscriptionResult resultB = finish();
    EXPECT_EQ(resultB.output->transcript, QStringLiteral("from B"));
    EXPECT_EQ(sessionB->bytesSent(), stream.size());
}

TEST_F(LiveTranscriptionControllerTest, AStalledSendIsInterruptedAndResent) {
    startRecording();
    record(1);
    // The mode belongs to this one session, so the session opened after the stall can take the
    // resent audio.
    provider->session()->sendMode = ScriptedRealtimeSession::SendMode::hang;
    test::LogCapture log;
    record(40);
    EXPECT_FALSE(log.matching(QStringLiteral("realtime.send_stalled generation=")).isEmpty());
    EXPECT_EQ(provider->sessions.size(), 2);
    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(received(), stream);
    EXPECT_EQ(terminalFailures, 0);
    EXPECT_EQ(result.failureMessage,
              TranscriptionText::localizer(defaults)(QStringLiteral("live_transcription_interrupted")));
}

TEST_F(LiveTranscriptionControllerTest, ATerminalSendErrorEndsOnceAndLaterAudioCountsAsRejected) {
    startRecording();
    record(1);
    provider->session()->sendFailures.push_back(std::make_exception_ptr(
        RealtimeTranscriptionSessionError::terminal(QStringLiteral("quota used up"))));
    record(1);
    EXPECT_EQ(terminalFailures, 1);
    EXPECT_EQ(model.state(), State::failed(QStringLiteral("quota used up")));
    record(2);
    const LiveTranscriptionResult result = finish();
    EXPECT_EQ(result.failureMessage, QStringLiteral("quota used up"));
    // The 2 s recorded after the error count as rejected, while capturedBytes still covers the
    // whole recording.
    EXPECT_GE(result.delivery->capturedAfterRealtimeEndedBytes, 2 * kBytesPerSecond);
    EXPECT_EQ(result.delivery->capturedBytes, stream.size());
    EXPECT_EQ(terminalFailures, 1);
}

TEST_F(LiveTranscriptionControllerTest, LagWarningsShareOneSilenceWindow) {
    startRecording();
    test::LogCapture log;
    record(25, 0.1);
    const auto session = provider->session();
    session->stream.yield(
        RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("a"), 5.0))); // 20 s behind
    pump();
    record(100, 0.1);
    // 125 s are recorded and the transcript stands at 5 s, a far larger lag, but only 100 s have
    // passed since the first warning, so there is no new line.
    session->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("b"), 5.0)));
    pump();
    EXPECT_EQ(log.matching(QStringLiteral("realtime.lag kind=")).size(), 1);
    // This leads to 301 s after the first warning, and the next one appears.
    record(201, 0.1);
    session->stream.yield(RealtimeTranscriptionEvent::partialOutput(words(QStringLiteral("c"), 5.0)));
    pump();
    const QStringList lines = log.matching(QStringLiteral("realtime.lag kind="));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral(
        "realtime.lag kind=transcript seconds=20.0 client_id=6f9619ff-8b86-d011-b42d-00c04fc964ff "
        "sent_s=25.0 max_main_delay_ms=0")))
        << lines.first().toStdString();
    const LiveTranscriptionResult result = finish();
    // 25 + 100 + 201 = 326 s of audio against a transcript up to 5 s gives a lag of 321 s.
    EXPECT_GE(result.delivery->maxTranscriptLagSeconds, 320);
}

TEST_F(LiveTranscriptionControllerTest, DestroyingTheControllerMidAwaitEndsItsTasks) {
    struct Case {
        const char* name;
        bool finishing;
    };
    for (const Case c : {Case{"during a hanging send", false}, Case{"during a held finish", true}}) {
        SCOPED_TRACE(c.name);
        provider = std::make_shared<ScriptedRealtimeProvider>();
        makeController({});
        startRecording();
        record(1);
        const auto session = provider->session();
        std::optional<LiveTranscriptionResult> result;
        const auto finishing = [&]() -> QCoro::Task<void> { result = co_await controller->finish(); };
        std::optional<QCoro::Task<void>> task;
        if (c.finishing) {
            session->holdFinish = true;
            task.emplace(finishing());
        } else {
            session->sendMode = ScriptedRealtimeSession::SendMode::hang;
            feed(1);
        }
        pump();
        // The session has to be cancelled from here without any call to cancel, and in the
        // finishing case the awaiting coroutine still gets a result, though the controller is
        // gone.
        controller.reset();
        runUntil([&] { return session->cancelled; }, 5);
        EXPECT_TRUE(session->cancelled);
        if (c.finishing) {
            runUntil([&] { return result.has_value(); }, 5);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->delivery->capturedBytes, kBytesPerSecond);
        }
        clock.advance(60); // no task of the gone controller wakes up to act
        pump();
        EXPECT_EQ(terminalFailures, 0);
    }
}

TEST(LiveTranscriptionMerge, JoinsTrimmedTextsAndKeepsTurnsInOrder) {
    const TranscriptionOutput a{
        QStringLiteral("A"), {{QStringLiteral("S1"), QStringLiteral("A"), 0.0, 1.0}}, {}};
    const TranscriptionOutput b{QStringLiteral("  B \n"),
                                {{QStringLiteral("S2"), QStringLiteral("B"), 0.0, 1.0}},
                                {{QStringLiteral("B"), {}, {}, {}, {}}}};
    const TranscriptionOutput empty{QString(), {{QStringLiteral("S0"), QString(), {}, {}}}, {}};
    // Without an earlier output the new one passes unchanged, its outer blanks included.
    EXPECT_EQ(LiveTranscriptionController::merge(std::nullopt, b), b);
    const TranscriptionOutput ab = LiveTranscriptionController::merge(a, b);
    EXPECT_EQ(ab.transcript, QStringLiteral("A\n\nB"));
    // Turn times are not shifted: both turns still start at 0.
    EXPECT_EQ(ab.speakerTurns, a.speakerTurns + b.speakerTurns);
    EXPECT_EQ(ab.tokens, b.tokens);
    // A blank transcript adds no separator, but its turns are kept.
    const TranscriptionOutput eb = LiveTranscriptionController::merge(empty, b);
    EXPECT_EQ(eb.transcript, QStringLiteral("B"));
    EXPECT_EQ(eb.speakerTurns.first().speaker, QStringLiteral("S0"));
    EXPECT_EQ(LiveTranscriptionController::merge(a, empty).transcript, QStringLiteral("A"));
}

TEST(LiveTranscriptionReconnect, DelaysGrowToFiveSecondsOrFollowTheServer) {
    struct Case {
        int attempt;
        std::optional<double> retryAfter;
        double delay;
    };
    // From the second attempt the wait doubles from 0.5 s and stops at 5 s, so attempt 6 waits 5
    // s, not 8. A server's retry time replaces this whatever the attempt, up to 30 s: 45 becomes
    // 30.
    const Case cases[] = {{1, {}, 0}, {2, {}, 0.5}, {3, {}, 1},  {4, {}, 2},  {5, {}, 4},
                          {6, {}, 5}, {40, {}, 5},  {1, 12, 12}, {6, 12, 12}, {3, 45, 30}};
    for (const Case& c : cases)
        EXPECT_EQ(LiveTranscriptionController::reconnectDelay(c.attempt, c.retryAfter), c.delay) << c.attempt;
}

TEST(LiveTranscriptionReconnect, OpenFailuresThatReconnect) {
    using Controller = LiveTranscriptionController;
    // Transport errors and those marked recoverable are worth another try; a missing login, a
    // terminal error or an exception of another type such as runtime_error is not.
    EXPECT_TRUE(Controller::sessionOpenFailureIsRecoverable(
        std::make_exception_ptr(APIError::transport(QStringLiteral("x")))));
    EXPECT_TRUE(Controller::sessionOpenFailureIsRecoverable(
        std::make_exception_ptr(RealtimeTranscriptionSessionError::recoverable(QStringLiteral("x")))));
    EXPECT_FALSE(
        Controller::sessionOpenFailureIsRecoverable(std::make_exception_ptr(APIError::notAuthenticated())));
    EXPECT_FALSE(Controller::sessionOpenFailureIsRecoverable(
        std::make_exception_ptr(RealtimeTranscriptionSessionError::terminal(QStringLiteral("x")))));
    EXPECT_FALSE(
        Controller::sessionOpenFailureIsRecoverable(std::make_exception_ptr(std::runtime_error("x"))));
}

} // namespace
} // namespace corvel
