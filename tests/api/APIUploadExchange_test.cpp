#include "APIStandInFixture.h"

#include "api/APINetworkError.h"
#include "api/APIUploadExchange.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>

using namespace corvel;
using namespace corvel::test;
using standin::StandInFault;

namespace {

using Reader = APIUploadExchange::ResponseReader;

struct ReaderCase {
    const char* name;
    QByteArray bytes;
    // Whether end() follows the bytes, as when the peer closes the connection.
    bool endsConnection;
    bool complete;
    // Empty on a complete row means that the bytes were not an HTTP answer: the reader is done,
    // but its response has no status. On an incomplete row neither this nor `body` is checked.
    std::optional<int> status;
    QByteArray body;
    bool refusalBodyTooLarge = false;
};

// Fed whole and fed one byte at a time, the reader comes to the same answer.
TEST(APIUploadExchangeReader, FramesAnswersHoweverTheBytesArrive) {
    // Ten bytes past the cap, so the last row expects the flag set and the body left empty.
    const QByteArray overCap(static_cast<qsizetype>(APIHTTPExchange::kRefusalBodyCap) + 10, 'e');
    // In the chunked row, the size line "4;x=y" counts four bytes whatever its extension says, the
    // next chunk adds three, and the zero chunk with its trailer ends the body as {"a":1}. The
    // unframed body is complete only once the connection ends, while one that promised 30 bytes
    // stays incomplete when the connection ends early.
    const ReaderCase cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"received_bytes\":8}", false, true, 200,
         "{\"received_bytes\":8}"},
        {"length, nothing after", "HTTP/1.1 200 OK\r\ncontent-length: 0\r\n\r\n", false, true, 200, ""},
        {"chunked with an extension and a trailer",
         "HTTP/1.1 409 Conflict\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\nT: "
         "v\r\n\r\n",
         false, true, 409, "{\"a\":1}"},
        {"informational answers first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}", false, true, 201,
         "{}"},
        {"no framing: to the connection's end", "HTTP/1.0 200 OK\r\n\r\n{\"b\":2}", true, true, 200,
         "{\"b\":2}"},
        {"no framing, connection still open", "HTTP/1.0 200 OK\r\n\r\n{\"b\":2}", false, false, {}, ""},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, true, 204, ""},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n{\"received", true, false, {}, ""},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Len", true, false, {}, ""},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n", false, true, {}, ""},
        {"a status that is not one", "HTTP/1.1 abc OK\r\n\r\n", false, true, {}, ""},
        {"refusal past the cap",
         "HTTP/1.1 500 Error\r\nContent-Length: " + QByteArray::number(overCap.size()) + "\r\n\r\n" + overCap,
         false, true, 500, "", true},
    };
    for (const ReaderCase& testCase : cases) {
        for (const bool bytewise : {false, true}) {
            SCOPED_TRACE(std::string(testCase.name) + (bytewise ? ", byte by byte" : ", whole"));
            Reader reader;
            // Inputs of 4096 bytes or more are fed whole in both rounds.
            if (bytewise && testCase.bytes.size() < 4096) {
                for (const char byte : testCase.bytes) {
                    reader.add(QByteArray(1, byte));
                }
            } else {
                reader.add(testCase.bytes);
            }
            // Must come after all the bytes: it completes a body without framing, but not one that
            // is short of its declared length.
            if (testCase.endsConnection) {
                reader.end();
            }
            // A failed ASSERT leaves the whole test, so the rows after it do not run.
            ASSERT_EQ(reader.isComplete(), testCase.complete);
            if (!testCase.complete) {
                EXPECT_FALSE(reader.response());
                continue;
            }
            const std::optional<APIHTTPResponse> response = reader.response();
            ASSERT_TRUE(response);
            EXPECT_EQ(response->statusCode, testCase.status);
            EXPECT_EQ(response->body, testCase.body);
            EXPECT_EQ(response->refusalBodyTooLarge, testCase.refusalBodyTooLarge);
        }
    }
}

// The reader has to be told that it answers a HEAD. Content-Length then gives the size of a body
// that is not sent, and the answer is complete at the blank line; otherwise the reader would wait
// for 99 more bytes.
TEST(APIUploadExchangeReader, AnAnswerToHeadHasNoBody) {
    Reader reader(true);
    reader.add("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n");
    ASSERT_TRUE(reader.isComplete());
    // The header is found by its lower-case name although it arrived as Content-Length.
    EXPECT_EQ(reader.response()->header("content-length"), QByteArray("99"));
    EXPECT_TRUE(reader.response()->body.isEmpty());
}

class APIUploadExchangeTest : public APIStandInFixture {
protected:
    // `path` may carry a query, since it is joined to the origin as text. Content-Range is the
    // same whatever the body's size: the tests only check that the caller's headers arrive
    // unchanged. The function is const, so it uses service_ directly, as service() is not.
    APIUploadExchange::Request request(const QString& path, QByteArray body, int timeoutMs = 20000) const {
        APIUploadExchange::Request value;
        value.url = QUrl(service_->origin().toString() + path);
        value.headers = {{"Content-Type", "audio/wav"}, {"Content-Range", "bytes 0-9/10"}};
        value.body = std::move(body);
        value.timeoutMs = timeoutMs;
        return value;
    }

    // A route that answers with the size and the SHA-256 of the body it took.
    void addEcho() {
        // Hashing on the service's side lets a test compare a body of megabytes through a short
        // JSON answer.
        service().addRoute(
            "PUT", QStringLiteral("/echo"),
            [](const standin::StandInRequest& taken, const QRegularExpressionMatch&,
               standin::StandInResponder responder) {
                responder.respondJson(
                    200,
                    QJsonObject{
                        {QStringLiteral("size"), taken.bodySize},
                        {QStringLiteral("sha256"),
                         QString::fromLatin1(
                             QCryptographicHash::hash(taken.body, QCryptographicHash::Sha256).toHex())}});
            });
    }
};

TEST_F(APIUploadExchangeTest, ABodyOfSeveralPiecesArrivesWholeWithTheCallersHeaders) {
    addEcho();
    // Larger than one write piece and not a multiple of one.
    QByteArray body(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    // The array starts uninitialized, so every byte is set here: i = 0, 1, 2 give 0, 8, 16, and
    // the cast keeps the low eight bits.
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>((i * 131) >> 4);
    }
    const APIHTTPResponse response =
        runSync(APIUploadExchange::run(request(QStringLiteral("/echo?part=1"), body), {}));
    ASSERT_EQ(response.statusCode, 200);
    const QJsonObject echoed = QJsonDocument::fromJson(response.body).object();
    // The size tells a truncated body apart from an altered one, which the hash alone would not.
    EXPECT_EQ(echoed.value(QStringLiteral("size")).toInteger(), body.size());
    EXPECT_EQ(echoed.value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    const standin::StandInRequest taken = onlyRequest();
    EXPECT_EQ(taken.method, QByteArray("PUT"));
    EXPECT_EQ(taken.query, QStringLiteral("part=1"));
    EXPECT_EQ(taken.header("Content-Range"), QByteArray("bytes 0-9/10"));
    EXPECT_EQ(taken.header("Content-Type"), QByteArray("audio/wav"));
    // request() sets no Host header, so the exchange derives this one, port included, from the
    // URL.
    EXPECT_EQ(taken.header("Host"), QByteArray("127.0.0.1:" + QByteArray::number(service().port())));
    EXPECT_FALSE(taken.hasHeader("Authorization"));
}

TEST_F(APIUploadExchangeTest, AnAnswerWithoutALengthEndsWithTheConnection) {
    service().addRoute("PUT", QStringLiteral("/close"),
                       [](const standin::StandInRequest&, const QRegularExpressionMatch&,
                          standin::StandInResponder responder) {
                           // Written raw to leave out both Content-Length and chunked framing.
                           responder.writeRaw(
                               "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"c\":3}");
                           // The close is what marks the body's end; without it the exchange would
                           // go on waiting for more bytes.
                           responder.close();
                       });
    const APIHTTPResponse response =
        runSync(APIUploadExchange::run(request(QStringLiteral("/close"), QByteArray(10, 'x')), {}));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, QByteArray("{\"c\":3}"));
}

TEST_F(APIUploadExchangeTest, FailuresBelowHTTPAreNetworkErrorsAndNothingIsSentTwice) {
    // Gives the network error of an exchange that should fail. An exception of another type is not
    // caught and fails the test, and an exchange that succeeds reaches the ADD_FAILURE below.
    const auto failureOf = [this](APIUploadExchange::Request sent) -> std::optional<APINetworkError> {
        try {
            runSync(APIUploadExchange::run(std::move(sent), {}));
        } catch (const APINetworkError& error) {
            return error;
        }
        ADD_FAILURE() << "expected a network error";
        return std::nullopt;
    };

    service().scriptFault("PUT", QStringLiteral("/x"), StandInFault::drop());
    std::optional<APINetworkError> dropped = failureOf(request(QStringLiteral("/x"), QByteArray(10, 'x')));
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->timedOut());
    // The exchange reports socket failures with QNetworkReply's codes, so callers can treat them
    // like those of ordinary requests.
    EXPECT_EQ(dropped->networkError(), QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(service().requests().size(), 1);

    // Held past the idle time-out.
    service().scriptFault("PUT", QStringLiteral("/x"), StandInFault::delay(60000));
    QElapsedTimer waited;
    waited.start();
    std::optional<APINetworkError> stalled =
        failureOf(request(QStringLiteral("/x"), QByteArray(10, 'x'), 300));
    ASSERT_TRUE(stalled);
    EXPECT_TRUE(stalled->timedOut());
    // The limit is loose for slow machines, yet below both the default time-out of 20 s and the 60
    // s delay, so only the 300 ms time-out can meet it.
    EXPECT_LT(waited.elapsed(), 10000);

    // Listening briefly obtains a free port; it has to be read before close(), after which
    // connections to it are refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    APIUploadExchange::Request refused = request(QStringLiteral("/x"), QByteArray(10, 'x'));
    refused.url.setPort(closed.serverPort());
    closed.close();
    std::optional<APINetworkError> nobody = failureOf(refused);
    ASSERT_TRUE(nobody);
    EXPECT_EQ(nobody->networkError(), QNetworkReply::ConnectionRefusedError);
}

TEST_F(APIUploadExchangeTest, CancellingEndsAStalledExchangeAtOnce) {
    service().scriptFault("PUT", QStringLiteral("/x"), StandInFault::delay(60000));
    CancellationSource source;
    // The cancel comes from a timer because runSync() returns only when the exchange has ended.
    // `source` is captured by reference and outlives that wait.
    QTimer::singleShot(200, [&source] { source.cancel(); });
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(
        runSync(APIUploadExchange::run(request(QStringLiteral("/x"), QByteArray(10, 'x')), source.token())),
        CancellationError);
    // Well under the request's own 20 s time-out, so it was the cancel that ended the wait.
    EXPECT_LT(waited.elapsed(), 10000);

    // Already cancelled: nothing is sent.
    service().clearRequests();
    // The source stays cancelled, so its new token is cancelled from the start. The log was
    // cleared first because the stalled request above is in it.
    EXPECT_THROW(
        runSync(APIUploadExchange::run(request(QStringLiteral("/x"), QByteArray(10, 'x')), source.token())),
        CancellationError);
    EXPECT_TRUE(service().requests().isEmpty());
}

} // namespace
