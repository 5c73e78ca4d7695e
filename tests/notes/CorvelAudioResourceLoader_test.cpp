#include "RecordedLoadingRequest.h"
#include "api/APIStandInFixture.h"

#include "notes/CorvelAudioResourceLoader.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::RecordedLoadingRequest;

constexpr qint64 kMiB = 1024 * 1024;

// Makes bytes that betray a wrong offset. Multiplying by 7 alone would repeat every 256 bytes; the
// slow i / 251 term shifts each round, so byte 0 is 0 while byte 256 is (1792 + 1) & 0xff = 1.
QByteArray patterned(qint64 size) {
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

class CorvelAudioResourceLoaderTest : public test::APIStandInFixture {
protected:
    void SetUp() override {
        APIStandInFixture::SetUp();
        currentToken = token();
        // The length 16 is given because the literal holds zero bytes. The whole file is 16 + 6 *
        // 1048576 = 6291472 bytes, a total that one of the scripted answers below repeats.
        wav = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + patterned(6 * kMiB);
        service().data().audio.insert(QStringLiteral("n1"), wav);
    }

    // Both callbacks use the fixture through this, so a loader must go before the fixture does;
    // the tests keep theirs in a local variable. The refresh callback counts its calls, which is
    // how a test sees whether a 401 led to a new token.
    std::unique_ptr<CorvelAudioResourceLoader> makeLoader() {
        return std::make_unique<CorvelAudioResourceLoader>(
            client(), clock,
            [this]() -> QCoro::Task<QString> {
                ++tokenCalls;
                // A copy: g++ 12 moves from a member named in co_return, which would leave the
                // next GET without a token.
                const QString token = currentToken;
                co_return token;
            },
            [this]() -> QCoro::Task<QString> {
                ++refreshCalls;
                co_return token();
            });
    }

    // The URL is dereferenced unchecked, so the note ID must be one that assetURL can encode.
    std::shared_ptr<RecordedLoadingRequest> request(qint64 offset, qint64 length, bool information,
                                                    const QString& note = QStringLiteral("n1")) {
        return std::make_shared<RecordedLoadingRequest>(*CorvelAudioResourceLoader::assetURL(note), offset,
                                                        length, information);
    }

    // Replies and coroutines advance only while events are processed on this thread, so a plain
    // sleep would never see them. The condition is read once more at the end, so one that came
    // true in the last turn before the deadline still counts.
    static bool waitUntil(const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(60000);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return condition();
    }

    QStringList ranges() {
        QStringList out;
        for (const standin::StandInRequest& r : service().requests()) {
            if (r.path.contains(QStringLiteral("/audio/"))) {
                // A GET without a Range header is listed as "none" rather than skipped, so it
                // would show up in a comparison.
                out << QString::fromLatin1(r.header("Range").value_or("none"));
            }
        }
        return out;
    }

    QStringList events(const test::LogCapture& logs) const {
        QStringList out;
        for (const QString& line : logs.messages(QStringLiteral("Network"))) {
            if (line.startsWith(QStringLiteral("audio."))) {
                // Keeps the first word of the line, so "audio.request_served note_id=n1 offset=0"
                // becomes "audio.request_served" and the order of events can be compared without
                // their values.
                out << line.section(QLatin1Char(' '), 0, 0);
            }
        }
        return out;
    }

    ManualClock clock;
    QByteArray wav;
    QString currentToken;
    int tokenCalls = 0;
    int refreshCalls = 0;
};

TEST_F(CorvelAudioResourceLoaderTest, StreamingURLsCarryTheNoteIDEncoded) {
    EXPECT_EQ(CorvelAudioResourceLoader::assetURL(QStringLiteral("a/b c")),
              QStringLiteral("corvel-audio://a%2Fb%20c"));
    EXPECT_EQ(CorvelAudioResourceLoader::noteID(QStringLiteral("corvel-audio://a%2Fb%20c")),
              QStringLiteral("a/b c"));
    // The case of the ID must survive, though QUrl turns a host name into lower case.
    EXPECT_EQ(CorvelAudioResourceLoader::noteID(QStringLiteral("corvel-audio://MixedCase")),
              QStringLiteral("MixedCase"));
    // Another scheme, an empty ID and a percent code that is not valid UTF-8 give no ID.
    EXPECT_EQ(CorvelAudioResourceLoader::noteID(QStringLiteral("https://a%2Fb")), std::nullopt);
    EXPECT_EQ(CorvelAudioResourceLoader::noteID(QStringLiteral("corvel-audio://")), std::nullopt);
    EXPECT_EQ(CorvelAudioResourceLoader::noteID(QStringLiteral("corvel-audio://%FF")), std::nullopt);

    const auto loader = makeLoader();
    // A URL of another scheme is declined at once, so the loader never takes charge of that
    // request.
    auto other = std::make_shared<RecordedLoadingRequest>(QStringLiteral("file:///tmp/a.wav"), 0, 2, true);
    EXPECT_FALSE(loader->shouldWaitForLoading(other));
}

TEST_F(CorvelAudioResourceLoaderTest, TheFirstRequestOfAPlayCostsOneGet) {
    test::LogCapture logs;
    const auto loader = makeLoader();
    const auto first = request(0, 2, true);
    ASSERT_TRUE(loader->shouldWaitForLoading(first));
    ASSERT_TRUE(waitUntil([&] { return first->isOver(); }));
    EXPECT_TRUE(first->finished);
    // Two bytes are asked but 64 are fetched, and this one answer also supplies the type and the
    // total length. The request itself still gets only its 2 bytes.
    EXPECT_EQ(ranges(), QStringList{QStringLiteral("bytes=0-63")});
    EXPECT_EQ(first->data, wav.left(2));
    EXPECT_EQ(first->information, (AudioContentInformation{QStringLiteral("audio/x-wav"), wav.size(), true}));
    EXPECT_EQ(
        events(logs),
        (QStringList{QStringLiteral("audio.request"), QStringLiteral("audio.http_response"),
                     QStringLiteral("audio.content_information"), QStringLiteral("audio.request_served")}));
    EXPECT_TRUE(logs.contains(QStringLiteral("audio.request_served note_id=n1 offset=0 asked=2 served=2 "
                                             "capped=false windows=1 seconds_of_audio=0.0")));
}

TEST_F(CorvelAudioResourceLoaderTest, ALargeRequestGetsTwoMiBInWindows) {
    test::LogCapture logs;
    const auto loader = makeLoader();
    // Of the 5242880 bytes asked, 2097152 are served, in four windows of 524288. The request
    // finishes without an error although it got less than it asked for.
    const auto big = request(0, 5 * kMiB, false);
    ASSERT_TRUE(loader->shouldWaitForLoading(big));
    ASSERT_TRUE(waitUntil([&] { return big->isOver(); }));
    EXPECT_TRUE(big->finished);
    EXPECT_EQ(ranges(), (QStringList{QStringLiteral("bytes=0-524287"), QStringLiteral("bytes=524288-1048575"),
                                     QStringLiteral("bytes=1048576-1572863"),
                                     QStringLiteral("bytes=1572864-2097151")}));
    EXPECT_EQ(big->data, wav.left(2 * kMiB));
    EXPECT_EQ(
        logs.matching(QStringLiteral("audio.request_served")),
        QStringList{QStringLiteral("audio.request_served note_id=n1 offset=0 asked=5242880 served=2097152 "
                                   "capped=true windows=4 seconds_of_audio=43.7")});
    // Counters run on across requests of the same note.
    const auto again = request(100, 10, false);
    ASSERT_TRUE(loader->shouldWaitForLoading(again));
    ASSERT_TRUE(waitUntil([&] { return again->isOver(); }));
    // The third word of the line is the counter: the four windows above took 1 to 4, so the next
    // GET is 5.
    EXPECT_EQ(logs.matching(QStringLiteral("audio.http_response")).last().section(QLatin1Char(' '), 2, 2),
              QStringLiteral("request=5"));
}

TEST_F(CorvelAudioResourceLoaderTest, AnswersAndFailuresOfTheService) {
    struct Case {
        const char* name;
        std::function<void(standin::StandInService&)> setUp;
        bool finished;
        const char* failedLine; // part of the "audio.range_failed" line, or nullptr
        int refreshes;
    };
    const QString route = QStringLiteral("/v1/audio/.*");
    const auto unauthorized =
        standin::StandInFault::error(401, QStringLiteral("unauthorized"), QStringLiteral("expired"));
    // When Range is ignored, the whole file arrives from byte 0 and the loader must cut out the
    // asked part itself. A first 401 leads to one refresh and a second try; a second 401 ends the
    // request with no further refresh.
    const Case cases[] = {
        {"200 ignoring Range",
         [](standin::StandInService& s) { s.data().audioIgnoringRange.insert(QStringLiteral("n1")); }, true,
         nullptr, 0},
        {"401 then success",
         [&](standin::StandInService& s) { s.scriptFault("GET", route, unauthorized, 1); }, true, nullptr, 1},
        {"401 twice", [&](standin::StandInService& s) { s.scriptFault("GET", route, unauthorized, 2); },
         false, "code=unauthorized", 1},
        {"206 from another offset",
         [&](standin::StandInService& s) {
             // The total matches the file, but the part starts at 0 while the request starts at
             // 1000, so passing it on would put wrong bytes in place. The fault is scripted once,
             // so a retry would have succeeded: the failure shows that there is none.
             s.scriptFault("GET", route,
                           standin::StandInFault::response(206, QByteArray(64, 'x'),
                                                           {{"Content-Range", "bytes 0-63/6291472"}},
                                                           "audio/wav"),
                           1);
         },
         false, "code=malformed_response", 0},
        {"206 without a total",
         [&](standin::StandInService& s) {
             // The offset is right this time, but "*" leaves the total unknown, and the answer is
             // refused for that.
             s.scriptFault("GET", route,
                           standin::StandInFault::response(206, QByteArray(64, 'x'),
                                                           {{"Content-Range", "bytes 1000-1063/*"}},
                                                           "audio/wav"),
                           1);
         },
         false, "code=malformed_response", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one service, so faults and flags of the case before must be cleared
        // first. The log capture and the loader are made anew for each case, which keeps the
        // counts below to that case.
        service().clearFaults();
        service().data().audioIgnoringRange.clear();
        c.setUp(service());
        refreshCalls = 0;
        test::LogCapture logs;
        const auto loader = makeLoader();
        const auto part = request(1000, 3000, true);
        ASSERT_TRUE(loader->shouldWaitForLoading(part));
        ASSERT_TRUE(waitUntil([&] { return part->isOver(); }));
        EXPECT_EQ(part->finished, c.finished);
        EXPECT_EQ(refreshCalls, c.refreshes);
        if (c.finished) {
            EXPECT_EQ(part->data, wav.mid(1000, 3000)); // the asked stretch, whatever the service sent
            ASSERT_TRUE(part->information);
            EXPECT_EQ(part->information->contentLength, wav.size());
        } else {
            ASSERT_TRUE(part->error);
            EXPECT_EQ(part->error->domain, QStringLiteral("api"));
            const QStringList failed = logs.matching(QStringLiteral("audio.range_failed"));
            ASSERT_EQ(failed.size(), 1);
            EXPECT_TRUE(failed[0].contains(QLatin1String(c.failedLine))) << failed[0].toStdString();
        }
        // Only a 401 that leads to a refresh writes this line. In "401 twice" the second one is
        // logged as a failed range instead, so the count stays 1.
        EXPECT_EQ(logs.matching(QStringLiteral("audio.range_unauthorized")).size(), c.refreshes);
    }
    EXPECT_TRUE(true);
}

TEST_F(CorvelAudioResourceLoaderTest, ACancelledRequestIsNeitherAnsweredFurtherNorFinished) {
    test::LogCapture logs;
    const auto loader = makeLoader();
    const auto big = request(0, 2 * kMiB, false);
    // The second window is held back until after the cancel.
    service().scriptFault("GET", QStringLiteral("/v1/audio/.*"), standin::StandInFault::delay(0), 1);
    // Faults are used up in the order they were scripted: the zero delay goes to the first window,
    // so the 3000 ms fall on the second.
    service().scriptFault("GET", QStringLiteral("/v1/audio/.*"), standin::StandInFault::delay(3000), 1);
    ASSERT_TRUE(loader->shouldWaitForLoading(big));
    // One response means that the first window was delivered, so the cancel comes while later
    // windows are still due.
    ASSERT_TRUE(waitUntil([&] { return big->responses == 1; }));
    loader->didCancel(*big);
    // The served line is written for a cancelled request too, and is the sign that the loader has
    // ended its work on it.
    waitUntil([&] { return !logs.matching(QStringLiteral("audio.request_served")).isEmpty(); });
    // After the cancel the request gets no more data, no finish and no error, and the log shows no
    // failed range.
    EXPECT_FALSE(big->isOver());
    EXPECT_EQ(big->responses, 1);
    EXPECT_EQ(logs.matching(QStringLiteral("audio.request_served")).size(), 1);
    EXPECT_TRUE(logs.matching(QStringLiteral("audio.range_failed")).isEmpty());
}

TEST_F(CorvelAudioResourceLoaderTest, ContainerHints) {
    struct Case {
        QByteArray bytes;
        const char* hint;
    };
    // Eight bytes are too few to judge; the other samples have 12 or more. RIFF alone does not
    // make a WAV, since bytes 8 to 11 must read WAVE, and an unknown container is reported by its
    // first four bytes in hex: "RIFF" gives 52494646.
    const Case cases[] = {
        {QByteArray(8, 'a'), "too-short"},
        {QByteArray("OggS") + QByteArray(8, '\0'), "ogg"},
        {QByteArray("\0\0\0\x20"
                    "ftypM4A ",
                    12),
         "mp4"},
        {QByteArray("RIFF\0\0\0\0WAVE", 12), "wav"},
        {QByteArray("RIFF\0\0\0\0AVI ", 12), "unknown(52494646)"},
        {QByteArray("fLaC") + QByteArray(8, '\0'), "flac"},
        {QByteArray("ID3\x04") + QByteArray(8, '\0'), "mp3"},
        {QByteArray("\x01\x02\xab\xcd") + QByteArray(8, '\0'), "unknown(0102abcd)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CorvelAudioResourceLoader::containerHint(c.bytes), QString::fromLatin1(c.hint));
    }
    // Parameters after the semicolon are dropped before the type is chosen.
    EXPECT_EQ(CorvelAudioResourceLoader::typeForMIMEType(QStringLiteral("audio/mp4; codecs=mp4a.40.2")),
              QStringLiteral("audio/mp4"));
    EXPECT_EQ(CorvelAudioResourceLoader::typeForMIMEType(QStringLiteral("application/json")), std::nullopt);
    // Ogg is recognised as a container above, yet no type is offered for it.
    EXPECT_EQ(CorvelAudioResourceLoader::typeForContainer(QStringLiteral("ogg")), std::nullopt);
}

} // namespace
} // namespace corvel
