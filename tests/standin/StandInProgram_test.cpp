#include "support/Coro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;

namespace {

struct Answer {
    int status = 0;
    QByteArray body;

    // A body that is not a JSON object, such as audio bytes, gives an empty object, so later
    // lookups yield undefined values instead of crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The corvel-standin program on a free port, and a client of it.
class StandInProgramTest : public ::testing::Test {
protected:
    void TearDown() override {
        program_.kill();
        program_.waitForFinished();
    }

    // Starts the program with `arguments`; the base address it serves, or empty.
    QString start(QStringList arguments) {
        // Port 0 leaves the choice of port open, so the address is known only once the program
        // prints it.
        arguments << QStringLiteral("--port") << QStringLiteral("0");
        // Errors go to the test's own error stream, which leaves standard output to be searched
        // for the address.
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(QStringLiteral(CORVEL_STANDIN_BINARY), arguments);
        const QRegularExpression serving(QStringLiteral("serving (\\S+)"));
        QString printed;
        QRegularExpressionMatch match;
        test::spinUntil(
            [&] {
                printed += QString::fromUtf8(program_.readAllStandardOutput());
                match = serving.match(printed);
                // A program that fails to start or exits early ends the wait at once instead of
                // using up the 60 seconds.
                return match.hasMatch() || program_.state() == QProcess::NotRunning;
            },
            60000);
        EXPECT_TRUE(match.hasMatch()) << printed.toStdString();
        // Without a match this is an empty string; the expectation above does not leave the
        // function, so callers must check for it.
        return match.captured(1);
    }

    Answer send(const QByteArray& method, const QString& url, const QJsonObject& body = {}) {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!token_.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + token_.toUtf8());
        }
        const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson();
        // Qt leaves deleting the reply to the caller, hence the owning pointer.
        const std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, payload));
        EXPECT_TRUE(test::spinUntil([&] { return reply->isFinished(); }, 30000));
        // When no HTTP answer came, the attribute is invalid and the status becomes 0, which no
        // expected status equals.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // A failed assertion here returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void signIn(const QString& base) {
        const Answer session =
            send("POST", base + QStringLiteral("/auth/login"),
                 QJsonObject{
                     {QStringLiteral("email"), QStringLiteral("demo@corvel.test")},
                     {QStringLiteral("password"), QStringLiteral("corvel-demo")},
                     {QStringLiteral("device"), QJsonObject{{QStringLiteral("id"), QStringLiteral("d")},
                                                            {QStringLiteral("name"), QStringLiteral("d")}}}});
        ASSERT_EQ(session.status, 200) << session.body.toStdString();
        token_ = session.json()
                     .value(QStringLiteral("session"))
                     .toObject()
                     .value(QStringLiteral("access_token"))
                     .toString();
    }

    QProcess program_;
    QNetworkAccessManager network_;
    // While this is empty, send leaves out the Authorization header, as the login request needs.
    QString token_;
};

// The notes `--notes N` puts in the demo account's workspace open as the demo notes do, alone or beside
// the road's own notes (`--road`, the demo road): every one the workspace lists has its detail with a
// transcript and a summary, and names its audio, which streams.
TEST_F(StandInProgramTest, EverySeededNoteOpensWithItsTranscriptSummaryAndAudio) {
    for (const bool road : {false, true}) {
        SCOPED_TRACE(road ? "with the road" : "alone");
        // QProcess refuses to start while its process is still running, so the second round has to
        // end the first one's program; in the first round this does nothing.
        program_.kill();
        program_.waitForFinished();
        token_.clear();
        QStringList arguments{QStringLiteral("--notes"), QStringLiteral("3")};
        if (road) {
            arguments.prepend(QStringLiteral("--road"));
        }
        const QString base = start(arguments);
        ASSERT_FALSE(base.isEmpty());
        ASSERT_NO_FATAL_FAILURE(signIn(base));

        const Answer pulled = send("GET", base + QStringLiteral("/sync?entities=note"));
        ASSERT_EQ(pulled.status, 200) << pulled.body.toStdString();
        QStringList listed;
        for (const QJsonValue& value : pulled.json().value(QStringLiteral("changes")).toArray()) {
            const QJsonObject change = value.toObject();
            const QJsonObject fields = change.value(QStringLiteral("fields")).toObject();
            const QString id = change.value(QStringLiteral("id")).toString();
            listed.append(id);
            SCOPED_TRACE(id.toStdString());

            const Answer detail = send("GET", base + QStringLiteral("/notes/") + id);
            ASSERT_EQ(detail.status, 200) << detail.body.toStdString();
            const QJsonObject note = detail.json();
            // QJsonValue compares type and value, so a number in the listing and the same digits
            // as text in the detail would differ.
            for (const char* name : {"title", "client_id", "started_at", "duration_seconds"}) {
                EXPECT_EQ(note.value(QLatin1String(name)), fields.value(QLatin1String(name))) << name;
            }
            EXPECT_FALSE(note.value(QStringLiteral("transcript"))
                             .toObject()
                             .value(QStringLiteral("speaker_turns"))
                             .toArray()
                             .isEmpty());
            EXPECT_FALSE(note.value(QStringLiteral("summary"))
                             .toObject()
                             .value(QStringLiteral("markdown"))
                             .toString()
                             .isEmpty());
            // The audio address is absolute and built on the served base, so it has to follow
            // whichever port this run got.
            EXPECT_EQ(note.value(QStringLiteral("audio_url")).toString(),
                      base + QStringLiteral("/audio/") + id);
            const Answer audio = send("GET", base + QStringLiteral("/audio/") + id);
            EXPECT_EQ(audio.status, 200);
            // RIFF is the four-byte tag that opens a WAV file.
            EXPECT_TRUE(audio.body.startsWith("RIFF"));
        }
        // The whole list is compared, so a wrong order, a duplicate or an extra note fails, in the
        // round with the road too.
        EXPECT_EQ(listed, (QStringList{QStringLiteral("note-0"), QStringLiteral("note-1"),
                                       QStringLiteral("note-2")}));
    }
}

} // namespace
