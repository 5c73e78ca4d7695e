#include "APIStandInFixture.h"

#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <vector>

using namespace corvel;
using namespace corvel::test;
using standin::StandInFault;
using standin::StandInResponder;

namespace {

// Keeps events and error side by side, so a test can check what arrived before a stream broke as
// well as how it broke.
struct Collected {
    std::vector<APIAssistantEvent> events;
    std::optional<APIError> error;
};

// Holds only a reference, so the stream must live until the coroutine finishes. In
// run(collect(*ask())) the temporary stream lasts to the end of the full expression, which covers
// the whole run.
QCoro::Task<Collected> collect(const APIAssistantEventStream& stream) {
    Collected collected;
    try {
        // An empty optional is the normal end of the stream and leaves error unset. A failure
        // arrives as an exception from next() and ends the loop as well.
        while (std::optional<APIAssistantEvent> event = co_await stream.next()) {
            collected.events.push_back(std::move(*event));
        }
    } catch (const APIError& error) {
        collected.error = error;
    }
    co_return collected;
}

std::vector<APIAssistantEvent::Kind> kinds(const Collected& collected) {
    std::vector<APIAssistantEvent::Kind> result;
    for (const APIAssistantEvent& event : collected.events) {
        result.push_back(event.kind());
    }
    return result;
}

QString joinedText(const Collected& collected) {
    QString text;
    for (const APIAssistantEvent& event : collected.events) {
        // Events without a text, such as done, add nothing, so the result is the answer as put
        // together from the deltas.
        text += event.text().value_or(QString());
    }
    return text;
}

class APIAssistantStreamTest : public APIStandInFixture {
protected:
    // The caller owns the stream, and with it the request: dropping the pointer early closes the
    // connection, as one of the tests below relies on.
    std::unique_ptr<APIAssistantEventStream> ask(const QString& noteID = QStringLiteral("note-standup")) {
        return client().streamNoteAssistant(noteID,
                                            QJsonObject{{QStringLiteral("question"), QStringLiteral("When?")},
                                                        {QStringLiteral("kind"), QStringLiteral("question")}},
                                            token());
    }

    // Replaces the assistant endpoint with one that writes `body` in one piece.
    void answerWith(const QByteArray& body) {
        // The pattern accepts any note id, and the body is copied into the handler, so the
        // caller's byte array need not outlive this call.
        service().addRoute("POST", QStringLiteral("/v1/notes/([^/]+)/assistant"),
                           [body](const auto&, const auto&, StandInResponder responder) {
                               responder.startChunked(200, {}, "text/event-stream");
                               responder.writeChunk(body);
                               responder.endChunked();
                           });
    }
};

} // namespace

TEST_F(APIAssistantStreamTest, TheRequestIsAnEventStreamPostWithTheBearerToken) {
    const auto stream = ask();
    // Reads to the end before looking at the request, so the event loop has run and the service
    // has recorded it.
    const Collected collected = run(collect(*stream));
    const standin::StandInRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/v1/notes/note-standup/assistant"));
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_EQ(request.jsonObject(), (QJsonObject{{QStringLiteral("question"), QStringLiteral("When?")},
                                                 {QStringLiteral("kind"), QStringLiteral("question")}}));
    ASSERT_FALSE(collected.error);
    ASSERT_FALSE(collected.events.empty());
    EXPECT_EQ(collected.events.back().kind(), APIAssistantEvent::Kind::done);
    EXPECT_EQ(joinedText(collected), service().data().assistantAnswer);
    // The done event repeats the complete answer in its run, and this must agree with the text
    // joined from the deltas.
    EXPECT_EQ(collected.events.back().run()->answer, service().data().assistantAnswer);

    // Forgets the first request, as onlyRequest() below is meant to find the second one.
    service().clearRequests();
    run(collect(*client().streamPreAssistant(QJsonObject{{QStringLiteral("client_id"), QStringLiteral("c")}},
                                             token())));
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/notes/preassistant"));
}

TEST_F(APIAssistantStreamTest, OneByteAtATimeGivesTheSameEventsAsOneWrite) {
    // 1 << 20 is 1048576 bytes per piece, against a single byte in the second run. Single bytes
    // split every field name, JSON value and blank line, so the reader has to keep unfinished
    // input between reads.
    service().data().streamChunkBytes = 1 << 20;
    const Collected whole = run(collect(*ask()));
    service().data().streamChunkBytes = 1;
    const Collected bytewise = run(collect(*ask()));
    // The runs differ only in their fresh ids and times; kinds and texts must match exactly.
    EXPECT_EQ(kinds(bytewise), kinds(whole));
    EXPECT_EQ(joinedText(bytewise), joinedText(whole));
    EXPECT_EQ(bytewise.events.back().run()->answer, whole.events.back().run()->answer);
    EXPECT_FALSE(bytewise.error);
    // Both bodies were written to their end; neither client hung up early.
    EXPECT_EQ(service().completedStreams(), 2);
}

TEST_F(APIAssistantStreamTest, EachEventArrivesBeforeTheBodyEnds) {
    std::optional<StandInResponder> held;
    service().addRoute("POST", QStringLiteral("/v1/notes/([^/]+)/assistant"),
                       [&held](const auto&, const auto&, StandInResponder responder) {
                           responder.startChunked(200, {}, "text/event-stream");
                           responder.writeChunk("event: delta\ndata: {\"text\":\"first\"}\n\n");
                           // Keeps a copy of the responder, so the test can go on writing to the
                           // same open response after the handler has returned.
                           held = responder;
                       });
    const auto stream = ask();
    // Must return while the body is still open. A client that waited for the whole body would
    // never finish this call, since the second event is written only afterwards.
    const std::optional<APIAssistantEvent> first = run(stream->next());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("first"));
    ASSERT_TRUE(held);
    EXPECT_FALSE(stream->hasEnded()) << "the body has not ended yet";
    held->writeChunk("event: delta\ndata: {\"text\":\"second\"}\n\n");
    EXPECT_EQ(run(stream->next())->text(), QStringLiteral("second"));
    held->endChunked();
    // The body ends without a done event, which counts as a normal end, not an error.
    EXPECT_EQ(run(stream->next()), std::nullopt);
}

TEST_F(APIAssistantStreamTest, DroppingTheStreamClosesTheConnectionAtTheStandIn) {
    // Four bytes every 10 milliseconds is slow enough that most of the answer is still unsent when
    // the first event has been read.
    service().data().streamChunkBytes = 4;
    service().data().streamIntervalMs = 10;
    auto stream = ask();
    ASSERT_TRUE(run(stream->next()));
    stream.reset();
    // The service learns of the closed connection only through its own socket events, so the event
    // loop must run until the count changes.
    EXPECT_TRUE(spinUntil([this] { return service().abandonedStreams() == 1; }));
    EXPECT_EQ(service().completedStreams(), 0);
}

TEST_F(APIAssistantStreamTest, TheRequestEndsAtDoneThoughTheServiceHoldsTheBodyOpen) {
    std::optional<StandInResponder> held;
    service().addRoute(
        "POST", QStringLiteral("/v1/notes/([^/]+)/assistant"),
        [&held](const auto&, const auto&, StandInResponder responder) {
            // Sends a full answer including done but never ends the chunked body, so the client
            // has to stop on the event and not on the end of the response.
            responder.startChunked(200, {}, "text/event-stream");
            responder.writeChunk(
                "event: delta\ndata: {\"text\":\"a\"}\n\n"
                "event: done\ndata: {\"run\":{\"id\":\"r1\",\"kind\":\"question\","
                "\"question\":\"When?\",\"answer\":\"a\",\"created_at\":\"2026-01-01T00:00:00Z\"}}\n\n");
            held = responder;
        });
    const auto stream = ask();
    const Collected collected = run(collect(*stream));
    EXPECT_EQ(kinds(collected), (std::vector{APIAssistantEvent::Kind::delta, APIAssistantEvent::Kind::done}));
    // Confirms that the handler ran before held is used below.
    ASSERT_TRUE(held);
    // The stream is still held by its reader; the connection goes all the same.
    EXPECT_TRUE(spinUntil([&] { return !held->isConnected(); }, 10000))
        << "the request stayed open after done";
}

TEST_F(APIAssistantStreamTest, NothingIsHandedOnAfterDoneOrAnErrorEvent) {
    // The error event stands between two deltas. Delta "a" and the failure are handed on, while
    // delta "b" must not appear.
    answerWith("event: delta\ndata: {\"text\":\"a\"}\n\n"
               "event: error\ndata: "
               "{\"error\":{\"code\":\"rate_limited\",\"message\":\"slow\",\"retryable\":true,\"retry_"
               "after\":3}}\n\n"
               "event: delta\ndata: {\"text\":\"b\"}\n\n");
    const Collected failed = run(collect(*ask()));
    EXPECT_EQ(kinds(failed), (std::vector{APIAssistantEvent::Kind::delta, APIAssistantEvent::Kind::failed}));
    EXPECT_FALSE(failed.error) << "an error event ends the stream normally";
    // The fields of the JSON error map one to one onto the APIError, with retry_after 3 becoming
    // 3.0.
    EXPECT_EQ(failed.events.back().error(),
              APIError::api(APIErrorCode::rateLimited, QStringLiteral("slow"), true, 3.0));

    // A ping, a delta whose text is a number, and a last delta without its closing blank line.
    // Only one of the three yields an event, and none of them raises an error.
    answerWith(
        "event: ping\ndata: {}\n\nevent: delta\ndata: {\"text\":5}\n\nevent: delta\ndata: {\"text\":\"c\"}");
    const Collected unfinished = run(collect(*ask()));
    EXPECT_EQ(kinds(unfinished), (std::vector{APIAssistantEvent::Kind::delta}));
    EXPECT_FALSE(unfinished.error) << "a body without done ends normally";
}

TEST_F(APIAssistantStreamTest, RefusalsAndBrokenStreamsEndWithOneError) {
    // A scripted fault answers one request: the 401 is gone when the 502 is scripted, and the
    // route added last is reached normally.
    service().scriptFault(
        "POST", QStringLiteral("/v1/notes/note-standup/assistant"),
        StandInFault::error(401, QStringLiteral("unauthorized"), QStringLiteral("expired")));
    const Collected refused = run(collect(*ask()));
    EXPECT_TRUE(refused.events.empty());
    EXPECT_EQ(refused.error, APIError::api(APIErrorCode::unauthorized, QStringLiteral("expired"), false));

    service().scriptFault("POST", QStringLiteral("/v1/notes/note-standup/assistant"),
                          StandInFault::response(502, "<html>bad gateway</html>", {}, "text/html"));
    // The body is no JSON error envelope, so the message is built from the status alone and the
    // HTML does not appear in it.
    EXPECT_EQ(run(collect(*ask())).error,
              APIError::malformedResponse(QStringLiteral("HTTP 502 without an error envelope.")));

    service().addRoute(
        "POST", QStringLiteral("/v1/notes/([^/]+)/assistant"),
        [](const auto&, const auto&, StandInResponder responder) {
            responder.startChunked(200, {}, "text/event-stream");
            // One whole event, then a second one cut off in the middle of its JSON. The first must
            // be kept although the stream goes on to fail.
            responder.writeChunk("event: delta\ndata: {\"text\":\"a\"}\n\nevent: delta\ndata: {\"te");
            // Closed once the client has read the chunk: a close that arrives with the
            // chunk itself is sometimes taken by Qt for the end of the body.
            QTimer::singleShot(100, responder.socket(), [responder]() mutable { responder.close(); });
        });
    const Collected dropped = run(collect(*ask()));
    EXPECT_EQ(kinds(dropped), (std::vector{APIAssistantEvent::Kind::delta}));
    // Stops the test if no error came, because the next line dereferences it.
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->kind(), APIError::Kind::transport);
}

// Two separate limits are tried. For the single line, four pieces of 256 KiB already make 1 MiB,
// and the head takes it over. For the events, one ping is 18 + 4000 + 2 = 4020 bytes and a piece
// of 64 is 257280, so the 66th piece passes 16 MiB while each line stays far below the line limit.
TEST_F(APIAssistantStreamTest, OversizedStreamsEndWithAnErrorAndCloseTheConnection) {
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray piece;
        QString message;
    } const cases[] = {
        {"one endless line", "event: delta\ndata: {\"text\":\"", QByteArray(256 * 1024, 'x'),
         QStringLiteral("notes/note-standup/assistant: event line over 1 MiB.")},
        {"endless events", QByteArray(),
         QByteArray("event: ping\ndata: " + QByteArray(4000, 'w') + "\n\n").repeated(64),
         QStringLiteral("notes/note-standup/assistant: event stream over 16 MiB.")},
    };
    for (const Case& testCase : cases) {
        // Writes the head, then the piece again and again for as long as the client listens.
        auto closed = std::make_shared<bool>(false);
        // The flag is shared by pointer because the handler, the timer and the signal connection
        // each need it after this call has returned.
        service().addRoute("POST", QStringLiteral("/v1/notes/([^/]+)/assistant"),
                           [closed, head = testCase.head,
                            piece = testCase.piece](const auto&, const auto&, StandInResponder responder) {
                               responder.startChunked(200, {}, "text/event-stream");
                               responder.writeChunk(head);
                               // The socket owns the timer, so the writing stops by itself when
                               // the socket is destroyed.
                               auto* writer = new QTimer(responder.socket());
                               QObject::connect(
                                   writer, &QTimer::timeout, writer, [closed, piece, responder]() mutable {
                                       if (!responder.isConnected()) {
                                           *closed = true;
                                       } else if (responder.socket()->bytesToWrite() < 1024 * 1024) {
                                           // Writes only while less than 1 MiB is waiting in the
                                           // socket. Otherwise a timer that fires on every pass of
                                           // the loop would fill memory faster than the client
                                           // reads.
                                           responder.writeChunk(piece);
                                       }
                                   });
                               // The timer may be destroyed with its socket before it fires again,
                               // so the disconnect signal sets the flag too.
                               QObject::connect(responder.socket(), &QTcpSocket::disconnected, writer,
                                                [closed] { *closed = true; });
                               writer->start(0);
                           });
        const Collected collected = run(collect(*ask()));
        EXPECT_EQ(collected.error, APIError::malformedResponse(testCase.message)) << testCase.name;
        EXPECT_TRUE(spinUntil([&] { return *closed; })) << testCase.name << ": the connection stays open";
    }
}

TEST_F(APIAssistantStreamTest, ACappedRefusalIsNotReadAfterItsAbort) {
    // Builds a well-formed error envelope with a 2 MiB message. Only its size is wrong, so the
    // result must be the size error and not the internal_error it contains.
    QByteArray huge = R"({"error":{"code":"internal_error","message":")";
    huge += QByteArray(2 * 1024 * 1024, 'x');
    huge += R"(","retryable":true}})";
    service().scriptFault("POST", QStringLiteral("/v1/notes/note-standup/assistant"),
                          StandInFault::response(500, huge));
    LogCapture log;
    EXPECT_EQ(run(collect(*ask())).error,
              APIError::malformedResponse(QStringLiteral("HTTP 500 with an error body over 1 MiB.")));
    // As with any exchange: when the stand-in closes the connection as the reply is aborted, Qt itself
    // may warn that its reply reported an error twice; that line is Qt's.
    QStringList messages = log.messages();
    messages.removeAll(QStringLiteral(
        "QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once."));
    // Exactly one line remains, and it names the path and status without quoting the body.
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "notes/note-standup/assistant HTTP 500 with an error body over 1 MiB")});
}

TEST_F(APIAssistantStreamTest, AnUnwritableBodyEndsTheStreamWithoutSending) {
    // JSON has no way to write NaN, so the body cannot be encoded. The call still returns a
    // stream, and the failure comes out of the first read like other stream errors.
    const auto stream =
        client().streamAssistantEvents(QStringLiteral("notes/note-standup/assistant"),
                                       QJsonObject{{QStringLiteral("x"), std::nan("")}}, token());
    const Collected collected = run(collect(*stream));
    ASSERT_TRUE(collected.error);
    EXPECT_EQ(collected.error->kind(), APIError::Kind::malformedResponse);
    EXPECT_TRUE(
        collected.error->message().startsWith(QStringLiteral("Could not encode the assistant request: ")));
    // The body is checked before anything goes out, so the service has seen no request.
    EXPECT_TRUE(service().requests().isEmpty());
}
