#include "transcription/LiveTranscriptionController.h"

#include "audio/WavFileWriter.h"
#include "foundation/UserDefaults.h"
#include "support/ManualClock.h"
#include "transcription/CorvelRealtimeTranscriptionProvider.h"
#include "transcription/RealtimeResumePlan.h"
#include "transcription/RealtimeStandIn.h"
#include "transcription/RecordingTranscriptModel.h"

#include "support/Coro.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <span>

namespace corvel {
namespace {

// 24000 samples a second at 2 bytes each make 48000 bytes, so 20 s of audio is 960000 bytes.
constexpr qint64 kBytesPerSecond = 48000;
// 960 bytes are 480 samples, which is 20 ms and matches the 0.02 s clock step in record().
constexpr qint64 kChunk = 960;

// The service's realtime provider aimed at the stand-in, or, while `refusing`, at a port whose every
// upgrade is refused with 503.
class StandInProviders final : public RealtimeTranscriptionProviderResolving {
public:
    // Both providers get the same token source and options and differ only in their URL. The
    // options hold a pointer to sessionClock, so that clock has to outlive the sessions made here.
    StandInProviders(test::RealtimeStandIn& standIn, const AsyncClock& sessionClock)
        : refusingURL_(standIn.refusingURL(503, "Retry-After: 1\r\n")) {
        CorvelRealtimeSession::Options options;
        options.clock = &sessionClock;
        // Returning the key itself keeps the failure texts independent of any translation, so a
        // test can compare them with a key.
        options.localizer = [](const QString& key) { return key; };
        const RealtimeTokenProvider token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        live_ = std::make_shared<CorvelRealtimeTranscriptionProvider>(standIn.realtimeURL(), token, options);
        refused_ = std::make_shared<CorvelRealtimeTranscriptionProvider>(refusingURL_, token, options);
    }

    std::shared_ptr<RealtimeTranscriptionProvider> resolveProvider() const override { return switching_; }

    // Read when a session is made, so a change affects the next connection attempt and leaves an
    // open connection alone.
    bool refusing = false;

private:
    class Switching final : public RealtimeTranscriptionProvider {
    public:
        explicit Switching(const StandInProviders& owner)
            : owner_(owner) {}
        TranscriptionProviderCapabilities capabilities() const override { return {true, true, true}; }
        QCoro::Task<std::shared_ptr<RealtimeTranscriptionSession>>
        makeSession(RealtimeTranscriptionRequest request) override {
            // Copies the shared pointer into the coroutine, which keeps the chosen provider alive
            // across the co_await even if the flag changes meanwhile.
            const auto provider = owner_.refusing ? owner_.refused_ : owner_.live_;
            co_return co_await provider->makeSession(std::move(request));
        }

    private:
        // Points back at the object that holds this provider, so StandInProviders must stay at its
        // address and outlive every session request.
        const StandInProviders& owner_;
    };

    QUrl refusingURL_;
    std::shared_ptr<CorvelRealtimeTranscriptionProvider> live_;
    std::shared_ptr<CorvelRealtimeTranscriptionProvider> refused_;
    // Passing *this during construction works because the Switching constructor only stores the
    // reference and reads nothing through it.
    std::shared_ptr<Switching> switching_ = std::make_shared<Switching>(*this);
};

class LiveTranscriptionStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        standIn.answerFinish = true;
        wavPath = dir.filePath(QStringLiteral("recording.wav"));
        wav = std::make_unique<WavFileWriter>(wavPath, 24000);
    }

    void makeController(LiveTranscriptionController::Limits limits) {
        // The watchdogs are exercised with scripted sessions; here a loaded machine must not trip them.
        limits.liveSendIdleTimeout = 1e6;
        limits.stopDrainIdleTimeout = 1e6;
        // In a test that records twice, this replaces the previous controller while model,
        // providers and clock carry over.
        controller = std::make_unique<LiveTranscriptionController>(model, providers, clock, defaults, limits);
        // Failures are counted rather than flagged, so a signal sent twice would also fail the
        // tests that expect exactly 0 or 1.
        QObject::connect(controller.get(), &LiveTranscriptionController::terminalFailure,
                         [this] { ++terminalFailures; });
    }

    void startRecording(LiveTranscriptionController::Limits limits = {}) {
        makeController(limits);
        const auto started =
            test::runSync(controller->start(24000, QUuid::createUuid(), std::nullopt, std::nullopt));
        ASSERT_TRUE(started);
        sink = *started;
        // Names the file from which audio can be read again once it no longer fits in memory; the
        // outage test depends on this.
        controller->readBacklog(wavPath);
    }

    // One 20 ms chunk: written to the WAV first, then handed to the sink, as the recorder does.
    void feedChunk() {
        std::vector<int16_t> samples(kChunk / 2);
        // The index runs on across chunks, giving -15000, -14963, -14926 and so on. Values stay
        // within -15000 to 15010, which fits int16_t, and the pattern repeats only after 30011
        // samples (about 1.25 s), so a lost, doubled or shifted chunk shows up in a byte
        // comparison.
        for (int16_t& sample : samples)
            sample = static_cast<int16_t>((sampleIndex++ * 37) % 30011 - 15000);
        ASSERT_EQ(wav->append(samples), 0);
        // The view borrows the local vector's memory, so it is valid only during this call.
        sink(QByteArrayView(reinterpret_cast<const char*>(samples.data()), kChunk));
    }

    // One event's handler often queues the next, as when a socket write leads to a read at the
    // other end. Several short rounds let such chains move on between two chunks.
    static void pump() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }

    void record(double seconds) {
        // Rounding matters because 0.02 has no exact binary form: a quotient just below 6000 would
        // otherwise be cut to 5999 and lose a chunk.
        const int steps = static_cast<int>(std::llround(seconds / 0.02));
        for (int i = 0; i < steps; ++i) {
            feedChunk();
            clock.advance(0.02);
            pump();
        }
    }

    LiveTranscriptionResult finish() {
        std::optional<LiveTranscriptionResult> result;
        // The closure is kept in a named variable because a lambda coroutine reaches its captures
        // through the closure object, which must still exist when the coroutine resumes.
        const auto finishing = [&]() -> QCoro::Task<void> { result = co_await controller->finish(); };
        const QCoro::Task<void> task = finishing();
        EXPECT_TRUE(test::spinUntil(
            [&] {
                // Nothing else moves this clock, so each poll advances it to let waits timed by it
                // run out.
                clock.advance(0.05);
                return result.has_value();
            },
            60000));
        // If finishing timed out, the expectation above has already failed the test, and an empty
        // result lets the caller carry on.
        return result.value_or(LiveTranscriptionResult{});
    }

    // Drops the WAV header, leaving raw samples that compare directly with what went over the
    // connection.
    QByteArray wavData() const {
        QFile file(wavPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().mid(WavFileWriter::headerSize);
    }

    // The audio of every connection laid at the offset its start frame resumed from.
    QByteArray received() {
        QByteArray laid;
        for (int i = 0; i < standIn.connectionCount(); ++i) {
            const auto& connection = standIn.connection(i);
            // The first control frame is taken as the start frame. Without one there is no offset
            // to lay the audio at, so the connection is skipped.
            if (connection.controlFrames.isEmpty())
                continue;
            const QJsonValue resume = connection.controlFrames.first().value(QStringLiteral("resume_bytes"));
            // A start frame without a resume offset continues at the end of what is laid so far,
            // which is 0 for the first connection.
            const qint64 offset = resume.isDouble() ? resume.toInteger() : laid.size();
            // Grows the buffer first, so that replace() overwrites bytes one for one. With 960000
            // bytes laid and a resume at 480000, the overlap is overwritten by the audio sent
            // again and the rest extends the end.
            if (laid.size() < offset + connection.audio.size())
                laid.resize(offset + connection.audio.size());
            laid.replace(offset, connection.audio.size(), connection.audio);
        }
        return laid;
    }

    QTemporaryDir dir;
    QString wavPath;
    std::unique_ptr<WavFileWriter> wav;
    qint64 sampleIndex = 0;
    ManualClock clock;
    ManualClock sessionClock; // never advanced: the sessions' keepalives and time-outs stay out of the way
    UserDefaults defaults;
    RecordingTranscriptModel model;
    test::RealtimeStandIn standIn;
    StandInProviders providers{standIn, sessionClock};
    std::unique_ptr<LiveTranscriptionController> controller;
    LiveTranscriptionController::AudioSink sink;
    int terminalFailures = 0;
};

TEST_F(LiveTranscriptionStandInTest, ATwoMinuteStreamArrivesWholeInHalfSecondFrames) {
    startRecording();
    record(120);
    const LiveTranscriptionResult result = finish();
    ASSERT_EQ(standIn.connectionCount(), 1);
    const auto& connection = standIn.connection(0);
    EXPECT_EQ(connection.audio, wavData());
    EXPECT_EQ(connection.audio.size(), 120 * kBytesPerSecond);
    // 24000 bytes are half a second of audio.
    EXPECT_LE(connection.largestMessage, 24000);
    EXPECT_EQ(connection.count(QStringLiteral("finish")), 1);
    EXPECT_EQ(result.failureMessage, std::nullopt);
    ASSERT_TRUE(result.delivery);
    // The surrounding spaces make the match cover whole fields, with sent_s directly after
    // captured_s.
    EXPECT_TRUE(result.delivery->logLine(QStringLiteral("c"), {}, {}, clock.now())
                    .contains(QLatin1String(" captured_s=120.00 sent_s=120.00 ")));
    EXPECT_TRUE(result.delivery->logLine(QStringLiteral("c"), {}, {}, clock.now())
                    .contains(QLatin1String(" unsent_s=0.00 ")));
    EXPECT_EQ(terminalFailures, 0);
}

TEST_F(LiveTranscriptionStandInTest, ADroppedConnectionResumesFromTheSavedTranscript) {
    startRecording();
    record(20);
    ASSERT_TRUE(test::spinUntil([&] { return standIn.connection(0).audio.size() == 20 * kBytesPerSecond; }));
    const auto token = [](const char* text, double start, bool isFinal) {
        return QJsonObject{{QStringLiteral("text"), QString::fromUtf8(text)},
                           {QStringLiteral("start_time"), start},
                           {QStringLiteral("end_time"), start + 0.4},
                           {QStringLiteral("speaker"), QStringLiteral("1")},
                           {QStringLiteral("is_final"), isFinal}};
    };
    // Three positions are kept apart on purpose: 20 s sent, 15 s accepted and 10 s saved. The
    // resume must start from the saved one, at 10 * 48000 = 480000 bytes.
    standIn.send({{QStringLiteral("type"), QStringLiteral("fork_ack")},
                  {QStringLiteral("accepted_bytes"), 15 * 48000}});
    standIn.send({{QStringLiteral("type"), QStringLiteral("transcript_saved")},
                  {QStringLiteral("through_bytes"), 10 * 48000}});
    // All three words start after the saved 10 s, and the last is not final, so the drop comes
    // while text is still open.
    standIn.send({{QStringLiteral("type"), QStringLiteral("tokens")},
                  {QStringLiteral("tokens"), QJsonArray{token("Heard", 11.0, true), token(" so", 11.6, true),
                                                        token(" far", 12.5, false)}}});
    ASSERT_TRUE(test::spinUntil([&] { return model.text().contains(QLatin1String("far")); }));
    standIn.drop(0);
    // The reconnecting state may already be over when the condition is polled, so a second
    // connection counts as well.
    ASSERT_TRUE(test::spinUntil([&] {
        clock.advance(0.02);
        return model.state() == RecordingTranscriptModel::State::reconnecting() ||
               standIn.connectionCount() > 1;
    }));
    EXPECT_TRUE(model.text().contains(QLatin1String("far"))); // the held word stays shown
    record(10);
    ASSERT_EQ(standIn.connectionCount(), 2);
    EXPECT_EQ(standIn.connection(1).controlFrames.first().value(QStringLiteral("resume_bytes")).toInteger(),
              480000);
    const LiveTranscriptionResult result = finish();
    // The second connection starts at 10 s and overlaps the first up to 20 s, so equality also
    // shows that the repeated audio was sent unchanged.
    EXPECT_EQ(received(), wavData());
    EXPECT_EQ(terminalFailures, 0);
    EXPECT_EQ(result.delivery->sessions, 2);
}

TEST_F(LiveTranscriptionStandInTest, AHundredSecondOutageCatchesUpFromTheWav) {
    struct Case {
        const char* name;
        standin::StandInRealtimeRoute::LiveFromAnswer answer;
        double outage;
        std::optional<QString> failure;
    };
    const Case cases[] = {
        // The drop stays on record as an interruption; the sessions' texts are their keys here.
        {"confirmed", standin::StandInRealtimeRoute::LiveFromAnswer::echo, 100,
         QStringLiteral("live_transcription_interrupted")},
        {"answered with another offset", standin::StandInRealtimeRoute::LiveFromAnswer::alter, 100,
         RealtimeResumePlan::fellBehindMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.liveFromAnswer = c.answer;
        LiveTranscriptionController::Limits limits;
        // 1 MiB holds about 21.8 s of audio, while a 100 s outage produces 4800000 bytes.
        limits.sendQueueMemoryBytes = 1024 * 1024; // the outage overflows memory into the WAV
        startRecording(limits);
        const int first = standIn.connectionCount();
        record(20);
        ASSERT_TRUE(
            test::spinUntil([&] { return standIn.connection(first).audio.size() == 20 * kBytesPerSecond; }));
        standIn.send({{QStringLiteral("type"), QStringLiteral("fork_ack")},
                      {QStringLiteral("accepted_bytes"), 20 * 48000}},
                     first);
        // Accepted and saved both stand at 20 s, the whole recording so far, so nothing from
        // before the drop has to be sent again.
        standIn.send({{QStringLiteral("type"), QStringLiteral("transcript_saved")},
                      {QStringLiteral("through_bytes"), 20 * 48000}},
                     first);
        const QJsonObject word{{QStringLiteral("text"), QStringLiteral("done")},
                               {QStringLiteral("start_time"), 19.6},
                               {QStringLiteral("end_time"), 20.0},
                               {QStringLiteral("is_final"), true}};
        standIn.send({{QStringLiteral("type"), QStringLiteral("tokens")},
                      {QStringLiteral("tokens"), QJsonArray{word}}},
                     first);
        ASSERT_TRUE(test::spinUntil([&] { return model.text().contains(QLatin1String("done")); }));
        // Set before the drop, so that no reconnect attempt can reach the live endpoint first.
        providers.refusing = true;
        standIn.drop(first);
        record(c.outage);
        providers.refusing = false;
        record(10);
        const LiveTranscriptionResult result = finish();
        EXPECT_EQ(result.failureMessage, c.failure);
        const bool recovered = c.answer == standin::StandInRealtimeRoute::LiveFromAnswer::echo;
        EXPECT_EQ(terminalFailures, recovered ? 0 : 1);
        if (recovered) {
            // Refused upgrades do not count as connections: only the one before the outage and the
            // one after it are expected.
            ASSERT_EQ(standIn.connectionCount(), first + 2);
            const QJsonObject start = standIn.connection(-1).controlFrames.first();
            EXPECT_EQ(start.value(QStringLiteral("resume_bytes")).toInteger(), 20 * kBytesPerSecond);
            EXPECT_TRUE(start.contains(QStringLiteral("live_from_bytes")));
            // Plain joining is enough here because the resume offset equals the end of the first
            // connection's audio; a gap or an overlap would break the comparison.
            QByteArray laid = standIn.connection(first).audio;
            laid += standIn.connection(-1).audio;
            EXPECT_EQ(laid, wavData());
            // Shows that part of the backlog was read from the file and did not all come from
            // memory.
            EXPECT_GT(result.delivery->localReadBytes, 0);
        }
        EXPECT_EQ(wavData().size(), wav->dataByteCount()); // the WAV keeps everything for the repair upload
        // Next case: a fresh recording file.
        terminalFailures = 0;
        sampleIndex = 0;
        wav = std::make_unique<WavFileWriter>(wavPath, 24000);
    }
}

TEST(StandInRealtimeRouteGet, APlainGetIsAnsweredInsteadOfLeftWaiting) {
    test::RealtimeStandIn standIn;
    QUrl url = standIn.realtimeURL();
    url.setScheme(QStringLiteral("http"));
    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is deleted first. The manager is its parent and
    // would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    ASSERT_TRUE(test::spinUntil([&] { return reply->isFinished(); }));
    // 426 is the HTTP status Upgrade Required; the request must not be counted as a realtime
    // connection either.
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 426);
    EXPECT_EQ(standIn.connectionCount(), 0);
}

} // namespace
} // namespace corvel
