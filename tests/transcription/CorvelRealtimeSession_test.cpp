#include "transcription/CorvelRealtimeSession.h"

#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TaskOutcome.h"
#include "transcription/RealtimeStandIn.h"

#include <QJsonArray>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::runSync;
using test::spinUntil;
using test::startTask;
using Kind = RealtimeTranscriptionEvent::Kind;

// Everything the consumer of a session's events saw.
struct EventLog {
    std::vector<RealtimeTranscriptionEvent> events;
    // Set once the stream has ended, which tells a session that closed without events from one
    // still running.
    bool ended = false;

    std::vector<Kind> kinds() const {
        std::vector<Kind> result;
        for (const auto& event : events)
            result.push_back(event.kind);
        return result;
    }
};

// Runs on after `open` has discarded the task. Stream and log are taken by value, so the coroutine
// owns both and keeps writing to its own log even after a test has put a new one in the fixture.
QCoro::Task<void> consume(RealtimeEventStream stream, std::shared_ptr<EventLog> log) {
    while (auto event = co_await stream.next())
        log->events.push_back(std::move(*event));
    log->ended = true;
}

// `type` is inserted last and so replaces a `type` among the members.
QJsonObject frame(const char* type, QJsonObject members = {}) {
    members.insert(QStringLiteral("type"), QString::fromUtf8(type));
    return members;
}

// Times are in seconds. A final token is settled text; one that is not final may be sent again
// with other times or text.
QJsonObject tokenJson(const char* text, double start, double end, bool isFinal, const char* speaker = "S1") {
    return {{"text", QString::fromUtf8(text)},
            {"start_time", start},
            {"end_time", end},
            {"is_final", isFinal},
            {"speaker", QString::fromUtf8(speaker)}};
}

class RealtimeSessionTest : public ::testing::Test {
protected:
    // The id is written in upper case on purpose: the tests expect it in lower case in the start
    // frame and in the log.
    RealtimeTranscriptionRequest request() const {
        RealtimeTranscriptionRequest r;
        r.languageHints = {QStringLiteral("en"), QStringLiteral("id")};
        r.clientID = QUuid(QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000ABCD}"));
        return r;
    }

    void open(QUrl url = {}, std::optional<RealtimeTranscriptionRequest> r = std::nullopt) {
        CorvelRealtimeSession::Options options;
        options.clock = &clock;
        options.localizer = [](const QString& key) { return key; };
        session = CorvelRealtimeSession::start(url.isEmpty() ? standIn.realtimeURL() : url,
                                               QStringLiteral("tok123"), r.value_or(request()), 10, options);
        consume(session->events(), log);
    }

    // Runs an empty chunk to completion before the test goes on. It carries no audio, so byte
    // counts and `finishWait` still start from their base values.
    bool started() {
        if (!standIn.waitForConnection())
            return false;
        runSync(session->sendAudioChunk({}));
        return true;
    }

    // Looks at the log the fixture holds now, so a new log must be in place before `open`, not
    // after.
    bool waitForEnd() {
        return spinUntil([&] { return log->ended; });
    }

    // Cancels and then waits for the consumer to see the end, so no coroutine is left running
    // while the fixture's members are destroyed. A test that has reset its session has nothing to
    // cancel here.
    void TearDown() override {
        if (session)
            runSync(session->cancel());
        spinUntil([&] { return log->ended; });
    }

    // Also checks that the session closed exactly once: with no line or several it returns text
    // such as "2 closing lines", which fails the comparison and says why.
    QString closingLine() const {
        const QStringList lines = logs.matching(QStringLiteral("realtime.socket_closed"));
        return lines.size() == 1 ? lines.first() : QStringLiteral("%1 closing lines").arg(lines.size());
    }

    // Declared first so that it is destroyed last: the session's options hold a pointer to it.
    ManualClock clock;
    test::RealtimeStandIn standIn;
    test::LogCapture logs;
    std::shared_ptr<CorvelRealtimeSession> session;
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
};

// Follows one session from the first chunk to a normal close. 24 chunks of 24000 bytes make 576000
// bytes, and at 48000 bytes a second that is the 12.00 s of the closing line.
TEST_F(RealtimeSessionTest, StreamsAudioKeepsAliveAndFinishes) {
    open();
    ASSERT_TRUE(standIn.waitForConnection());
    QByteArray sent;
    for (int chunk = 0; chunk < 24; ++chunk) { // 12 s of 24 kHz mono in half seconds
        QByteArray bytes(24000, '\0');
        // Chunk number k starts with byte k, so a lost, repeated or swapped chunk shows in the
        // comparison of the whole audio.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 31 + chunk) & 0xFF);
        runSync(session->sendAudioChunk(bytes));
        sent += bytes;
    }
    auto& connection = standIn.connection();
    // The audio arrives through the event loop, so the counts below are read only once the full
    // length is there.
    ASSERT_TRUE(spinUntil([&] { return connection.audio.size() == sent.size(); }));
    EXPECT_EQ(connection.audio, sent);
    EXPECT_EQ(connection.binaryMessages, 24);
    EXPECT_EQ(connection.protocols,
              (QStringList{QStringLiteral("corvel.v1"), QStringLiteral("bearer.tok123")}));
    EXPECT_TRUE(connection.startProblems.isEmpty());
    EXPECT_EQ(connection.controlFrames.first().value("client_id").toString(),
              QStringLiteral("0a1b2c3d-0000-4000-8000-00000000abcd"));

    // One keepalive is due every 20 s. Each is awaited before the clock moves again, so two steps
    // cannot merge into one.
    clock.advance(20);
    ASSERT_TRUE(spinUntil([&] { return connection.count(QStringLiteral("keepalive")) == 1; }));
    clock.advance(20);
    ASSERT_TRUE(spinUntil([&] { return connection.count(QStringLiteral("keepalive")) == 2; }));

    // Started as a task, not run to its end: it completes only after the `finished` frame that
    // this test sends further down.
    const auto finishing = startTask(session->finish());
    ASSERT_TRUE(spinUntil([&] { return connection.count(QStringLiteral("finish")) == 1; }));
    clock.advance(20);
    // The condition is never true, so this just runs the event loop for a while and gives an
    // unwanted keepalive or an early finish time to show up.
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(finishing->done()) << "finish waits for the service";
    EXPECT_EQ(connection.count(QStringLiteral("keepalive")), 2) << "no keepalive after finish";
    standIn.send(frame("finished"));
    ASSERT_TRUE(spinUntil([&] { return finishing->done(); }));
    EXPECT_FALSE(finishing->error);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(log->kinds(), std::vector<Kind>{Kind::Finished});
    // The clock starts at 09:00:00. Two steps of 20 s put `finish_sent` at 09:00:40, and the third
    // puts `finished_received` at 09:01:00. The prefix ends at `closed_at=`, so the rest of the
    // line is not compared.
    EXPECT_TRUE(closingLine().startsWith(QStringLiteral(
        "realtime.socket_closed client_id=0a1b2c3d-0000-4000-8000-00000000abcd outcome=finished "
        "started=true resume_from=0.00 bytes_sent=576000 accepted_bytes=unknown "
        "stored_bytes=unproven audio_sent_s=12.00 last_final_end=0.00 close_code=none error_code=none "
        "finish_sent=2026-01-01T09:00:40.000Z finished_received=2026-01-01T09:01:00.000Z closed_at=")))
        << closingLine().toStdString();
    ASSERT_TRUE(spinUntil([&] { return connection.disconnected; }));
    EXPECT_EQ(connection.closeCodeReceived, 1000);
}

// 48000 bytes are one second of audio. The first 100 s raise the wait from 25 to 145, or 1.2 s for
// each second sent. At that rate 300 s would give 385, but 330 is expected, so the growth does not
// stay linear.
TEST_F(RealtimeSessionTest, FinishWaitGrowsWithTheBacklog) {
    open();
    ASSERT_TRUE(started());
    EXPECT_EQ(session->finishWait(), 25);
    runSync(session->sendAudioChunk(QByteArray(48000 * 100, '\0')));
    EXPECT_DOUBLE_EQ(session->finishWait(), 145);
    runSync(session->sendAudioChunk(QByteArray(48000 * 200, '\0')));
    EXPECT_DOUBLE_EQ(session->finishWait(), 330);
}

// Ten frames give five events. The second `tokens` frame only moves an end time and leaves the
// text alone, so it reports nothing, and neither do `partial`, the negative acknowledgement, the
// `transcript_saved` without a count, the unknown type and the incomplete token.
TEST_F(RealtimeSessionTest, TranscriptEventsAndAcknowledgements) {
    open();
    ASSERT_TRUE(started());
    standIn.send(frame("tokens", {{"tokens", QJsonArray{tokenJson("Hello", 0, 1, true),
                                                        tokenJson(" there", 1, 2, false)}}}));
    standIn.send(frame("tokens", {{"tokens", QJsonArray{tokenJson(" there", 1, 2.5, false)}}}));
    standIn.send(frame("partial", {{"speaker_turns", QJsonArray{QJsonObject{{"text", "ignored"}}}}}));
    standIn.send(frame("fork_ack", {{"accepted_bytes", 8000}}));
    // One frame, two events: a `ForkAck` that stays at 8000, since accepted bytes never go down,
    // and an `AudioStored` with 4096.
    standIn.send(
        frame("fork_ack", {{"accepted_bytes", 5000}, {"audio_stored", true}, {"stored_bytes", 4096}}));
    standIn.send(frame("fork_ack", {{"accepted_bytes", -1}}));
    standIn.send(frame("transcript_saved"));
    standIn.send(frame("transcript_saved", {{"through_bytes", 4000}}));
    standIn.send(frame("mystery"));
    standIn.send(frame("tokens", {{"tokens", QJsonArray{QJsonObject{{"text", "x"}}}}}));
    ASSERT_TRUE(spinUntil([&] { return log->events.size() >= 5; }));
    // Five events are already there; the extra wait lets a wrong sixth arrive before the exact
    // comparison.
    spinUntil([] { return false; }, 100);
    ASSERT_EQ(log->kinds(), (std::vector<Kind>{Kind::PartialOutput, Kind::ForkAck, Kind::ForkAck,
                                               Kind::AudioStored, Kind::TranscriptSaved}));
    EXPECT_EQ(log->events[0].output.transcript, QStringLiteral("Hello there"));
    EXPECT_EQ(log->events[1].bytes, 8000);
    EXPECT_EQ(log->events[2].bytes, 8000) << "a lower acknowledgement repeats the kept one";
    EXPECT_EQ(log->events[3].bytes, 4096);
    EXPECT_EQ(log->events[4].bytes, 4000);
    EXPECT_TRUE(logs.contains(QStringLiteral("Ignoring unknown realtime frame: mystery")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Realtime frame could not be decoded")));
    const RealtimeTranscriptionCheckpoint checkpoint = session->checkpoint();
    EXPECT_EQ(checkpoint.acceptedBytes, 8000);
    EXPECT_EQ(checkpoint.storedBytes, 4096);
    EXPECT_EQ(checkpoint.savedBytes, 4000);
    // The end of the last final word, "Hello". The word after it is not final, so it stays in
    // `provisionalWords` and its audio lies beyond the resume point.
    EXPECT_EQ(checkpoint.resumeOffset, 1);
    EXPECT_EQ(session->resumeOffset(), 1);
    ASSERT_EQ(checkpoint.provisionalWords.size(), 1);
    EXPECT_EQ(checkpoint.provisionalWords[0].text, QStringLiteral(" there"));
    EXPECT_FALSE(checkpoint.closeCode);
}

// One way for a session to fail, with what must follow from it.
struct FailureCase {
    const char* name;
    std::function<QUrl(test::RealtimeStandIn&)> url; // empty: the stand-in's own
    // What the service does once it has the start frame. Empty when the connection itself is
    // refused, as there is then no peer to act.
    std::function<void(test::RealtimeStandIn&, ManualClock&)> act;
    // Kind of the last event: `Interrupted` for a failure that can be recovered from, `Failed` for
    // a final one.
    Kind kind;
    const char* message;
    const char* logged; // a line that must have been written, or empty
};

TEST_F(RealtimeSessionTest, EachFailureHasItsClassAndMessage) {
    const std::vector<FailureCase> cases{
        {"recoverable error frame",
         {},
         [](auto& s, auto&) {
             s.send(frame("error", {{"recoverable", true}, {"error", QJsonObject{{"code", "overloaded"}}}}));
         },
         Kind::Interrupted,
         "live_transcription_interrupted",
         "realtime.error_frame client_id=0a1b2c3d-0000-4000-8000-00000000abcd code=overloaded "
         "recoverable=true message="},
        {"quota error, then the service closes",
         {},
         [](auto& s, auto&) {
             // The error frame comes before the close and decides the message: a daily quota gives
             // the "today" text, whereas a bare close 1000, two cases on, gives the plain
             // "stopped" text.
             s.send(frame("error",
                          {{"error", QJsonObject{{"code", "quota_exceeded"}, {"quota_window", "day"}}}}));
             s.closeWith(1000);
         },
         Kind::Failed,
         "live_transcription_quota_stopped_today",
         ""},
        {"close 4408",
         {},
         [](auto& s, auto&) { s.closeWith(4408); },
         Kind::Interrupted,
         "live_transcription_interrupted",
         ""},
        {"close 1000",
         {},
         [](auto& s, auto&) { s.closeWith(1000); },
         Kind::Failed,
         "live_transcription_stopped",
         ""},
        {"dropped connection",
         {},
         [](auto& s, auto&) { s.drop(); },
         Kind::Interrupted,
         "live_transcription_interrupted",
         "realtime.transport_failed operation=receive status=101 protocol=none domain=websocket "
         "code=connection_reset"},
        {"silent service",
         {},
         [](auto& s, auto& manual) {
             s.answerStart = false;
             // The hold counts from the written start frame: keepalive and start timeout both sleep by then.
             ASSERT_TRUE(spinUntil(
                 [&] { return !s.connection().controlFrames.isEmpty() && manual.sleeperCount() >= 2; }));
             // Nine seconds must not be enough; the tenth reaches the limit. This pins the timeout
             // to 10 s from both sides.
             manual.advance(9);
             spinUntil([] { return false; }, 50);
             ASSERT_FALSE(s.connection().disconnected);
             manual.advance(1);
         },
         Kind::Interrupted,
         "live_transcription_interrupted",
         "realtime.start_timeout client_id=0a1b2c3d-0000-4000-8000-00000000abcd after=10s"},
        {"refused with 401",
         [](auto& s) { return s.refusingURL(401, "Sec-WebSocket-Protocol: bearer.tok123\r\n"); },
         {},
         Kind::Failed,
         "live_transcription_stopped",
         "realtime.transport_failed operation=receive status=401 protocol=other domain=websocket "
         "code=handshake_refused"},
        {"refused with 429",
         [](auto& s) { return s.refusingURL(429); },
         {},
         Kind::Interrupted,
         "live_transcription_interrupted",
         ""},
        {"refused with 503",
         [](auto& s) { return s.refusingURL(503); },
         {},
         Kind::Interrupted,
         "live_transcription_interrupted",
         "realtime.transport_failed operation=receive status=503 protocol=none domain=websocket "
         "code=handshake_refused"},
        {"nothing listening",
         [](auto&) {
             // Port 0 lets the system pick a free port. The probe is destroyed on return, which
             // closes the port, so the connection is refused.
             QTcpServer probe;
             probe.listen(QHostAddress::LocalHost, 0);
             return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/transcribe/realtime").arg(probe.serverPort()));
         },
         {},
         Kind::Interrupted,
         "live_transcription_interrupted",
         "realtime.transport_failed operation=receive status=0 protocol=none domain=websocket "
         "code=connection_refused"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        log = std::make_shared<EventLog>();
        // Set before `open`, because the start frame may arrive at once, and set back to true for
        // the cases after the silent one.
        standIn.answerStart = std::string_view(c.name) != "silent service";
        const int connectionsBefore = standIn.connectionCount();
        open(c.url ? c.url(standIn) : QUrl());
        // Started before the failure and not awaited yet, so that it may be caught in the middle;
        // it has to end either way, as checked below.
        const auto sending = startTask(session->sendAudioChunk(QByteArray(10, 'a')));
        if (c.act) {
            // The service speaks once it has the start frame.
            ASSERT_TRUE(standIn.waitForConnection(connectionsBefore + 1));
            ASSERT_TRUE(spinUntil([&] { return !standIn.connection().controlFrames.isEmpty(); }));
            c.act(standIn, clock);
        }
        ASSERT_TRUE(waitForEnd());
        ASSERT_FALSE(log->events.empty());
        EXPECT_EQ(log->events.back().kind, c.kind);
        EXPECT_EQ(log->events.back().message, QString::fromUtf8(c.message));
        if (*c.logged) {
            EXPECT_TRUE(logs.contains(QString::fromUtf8(c.logged)))
                << logs.messages().join('\n').toStdString();
        }
        // The token travels in the WebSocket protocol header, and the 401 case sends it back in
        // the refusal. The log line must reduce it to `protocol=other`.
        EXPECT_FALSE(logs.matching(QStringLiteral("realtime.transport_failed")).join(' ').contains("tok123"));
        EXPECT_EQ(closingLine().contains(c.kind == Kind::Failed ? "outcome=failed" : "outcome=interrupted"),
                  true)
            << closingLine().toStdString();
        ASSERT_TRUE(spinUntil([&] { return sending->done(); }));
        // A send already written may have succeeded; one still waiting fails with the session's error.
        if (const auto sendError = sending->errorAs<RealtimeTranscriptionSessionError>()) {
            // The error a waiting sender gets must agree with the event: recoverable exactly when
            // the session was interrupted.
            EXPECT_EQ(sendError->isRecoverable(), c.kind == Kind::Interrupted);
        }
        // Once the session is over, sending and finishing must throw and not wait for an answer
        // that cannot come.
        EXPECT_THROW(runSync(session->sendAudioChunk(QByteArray(4, 'b'))), RealtimeTranscriptionSessionError);
        EXPECT_THROW(runSync(session->finish()), std::exception);
        runSync(session->cancel());
        session.reset();
    }
}

// After an error that is not marked recoverable, the session goes on reading so that late words
// are kept, and reports the failure only when it closes. Here 25 s pass without the server
// closing, and the session closes the socket itself with 1001.
TEST_F(RealtimeSessionTest, DrainKeepsReadingUntilTheWatchdogCloses) {
    open();
    ASSERT_TRUE(started());
    standIn.send(frame("error", {{"error", QJsonObject{{"code", "first"}, {"retry_after", 3}}}}));
    standIn.send(frame("error", {{"error", QJsonObject{{"code", "quota_exceeded"}}}}));
    standIn.send(frame("tokens", {{"tokens", QJsonArray{tokenJson("late", 0, 1, true)}}}));
    standIn.send(frame("finished"));
    // The one event is the partial output for "late"; the failure is still held back.
    ASSERT_TRUE(spinUntil([&] { return log->events.size() == 1; }));
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(log->ended) << "finished is ignored while draining";
    EXPECT_FALSE(session->cancelIfActive());
    // The checkpoint shows the latest error frame, while the final message below follows the
    // first. The second frame has no `retry_after`, so the 3 from the first is gone too.
    EXPECT_EQ(session->checkpoint().errorCode, QStringLiteral("quota_exceeded"));
    EXPECT_FALSE(session->checkpoint().retryAfter) << "each error frame overwrites both";
    // The clock has not moved since the error, so this single step is the whole drain and gives
    // `drain_s=25.00`.
    clock.advance(25);
    ASSERT_TRUE(waitForEnd());
    // The final output arrives when the drain ends, just before the failure, so a consumer has the
    // last words before it learns of the stop.
    EXPECT_EQ(log->kinds(), (std::vector<Kind>{Kind::PartialOutput, Kind::FinalOutput, Kind::Failed}));
    EXPECT_EQ(log->events.back().message, QStringLiteral("live_transcription_stopped"))
        << "the first error decides";
    EXPECT_TRUE(logs.contains(
        QStringLiteral("realtime.drain_timeout client_id=0a1b2c3d-0000-4000-8000-00000000abcd after=25s")));
    EXPECT_TRUE(closingLine().contains(" drain_s=25.00 drain_final_tokens=1 "))
        << closingLine().toStdString();
    ASSERT_TRUE(spinUntil([&] { return standIn.connection().disconnected; }));
    EXPECT_EQ(standIn.connection().closeCodeReceived, 1001);
}

TEST_F(RealtimeSessionTest, CancelEndsQuietly) {
    standIn.answerStart = false;
    open();
    ASSERT_TRUE(standIn.waitForConnection());
    ASSERT_TRUE(spinUntil([&] { return !standIn.connection().controlFrames.isEmpty(); }));
    runSync(session->cancel());
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(log->events.empty());
    EXPECT_TRUE(closingLine().contains(" outcome=cancelled ")) << closingLine().toStdString();
    EXPECT_THROW(runSync(session->sendAudioChunk(QByteArray(2, 'x'))), CancellationError);
    ASSERT_TRUE(spinUntil([&] { return standIn.connection().disconnected; }));
    EXPECT_EQ(standIn.connection().closeCodeReceived, 1001);
}

// The service ends the stream unasked. The clock was never advanced, hence the 09:00:00.000, and
// the closing line marks the odd order with `finished_before_finish=true`.
TEST_F(RealtimeSessionTest, FinishedBeforeFinishIsNoted) {
    open();
    ASSERT_TRUE(started());
    standIn.send(frame("finished"));
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(closingLine().contains(" finish_sent=no finished_received=2026-01-01T09:00:00.000Z "
                                       "finished_before_finish=true closed_at="))
        << closingLine().toStdString();
}

// Resumes an earlier stream at 7 s without a client id. The held word must be among the
// provisional words before any token frame has arrived, or a second interruption would lose it.
TEST_F(RealtimeSessionTest, HeldWordsAndResumeFields) {
    RealtimeTranscriptionRequest r = request();
    r.clientID.reset();
    r.resumeFrom = 7;
    r.resumeBytes = 480000;
    r.heldWords = {{QStringLiteral("S1"), QStringLiteral(" held"), 30.0, 31.0}};
    open({}, r);
    // Comes from the argument in `open`, not from `resumeFrom`: the stream's start and the resume
    // point are separate values.
    EXPECT_EQ(session->streamStartSeconds(), 10);
    EXPECT_EQ(session->clientIDLabel(), QStringLiteral("none"));
    ASSERT_TRUE(started());
    EXPECT_EQ(standIn.connection().controlFrames.first().value("resume_from").toDouble(), 7);
    const auto checkpoint = session->checkpoint();
    EXPECT_EQ(checkpoint.resumeOffset, 7);
    EXPECT_EQ(session->resumeOffset(), 7);
    ASSERT_EQ(checkpoint.provisionalWords.size(), 1);
    EXPECT_EQ(checkpoint.provisionalWords[0].text, QStringLiteral(" held"));
}

} // namespace
} // namespace corvel
