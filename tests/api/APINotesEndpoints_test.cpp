#include "APIStandInFixture.h"

#include "api/APINetworkError.h"

#include <limits>

using namespace corvel;
using namespace corvel::test;
using standin::StandInFault;

namespace {

const QUuid kClientID = QUuid::fromString(QStringLiteral("5F0C8A9E-2B1D-4C3E-9F4A-1B2C3D4E5F60"));
const QString kLowerClientID = QStringLiteral("5f0c8a9e-2b1d-4c3e-9f4a-1b2c3d4e5f60");

class APINotesEndpointsTest : public APIStandInFixture {};

} // namespace

TEST_F(APINotesEndpointsTest, NoteSummaryAndPreSummary) {
    const APINote note = run(client().note(QStringLiteral("note-standup"), token()));
    EXPECT_EQ(onlyRequest().method, "GET");
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/notes/note-standup"));
    EXPECT_EQ(note.transcript->speakerTurns.size(), 3);

    service().clearRequests();
    run(client().createSummary(QStringLiteral("note-standup"), APIQualityTier::balanced, token()));
    EXPECT_EQ(onlyRequest().jsonObject(),
              (QJsonObject{{QStringLiteral("tier"), QStringLiteral("balanced")}}));

    service().clearRequests();
    const APIPreSummary pre = run(client().preSummary(kClientID, token()));
    EXPECT_EQ(onlyRequest().method, "POST");
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/notes/presummary"));
    EXPECT_EQ(onlyRequest().jsonObject(), (QJsonObject{{QStringLiteral("client_id"), kLowerClientID}}));
    EXPECT_EQ(pre.provisional, true);

    service().clearRequests();
    apiErrorOf(client().note(QStringLiteral("id with/slash"), token()));
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/notes/id%20with%2Fslash"));
}

TEST_F(APINotesEndpointsTest, RecordingStatusAndDismissalUseTheLowerCaseClientID) {
    service().data().recordingStatuses.insert(
        kLowerClientID, QJsonObject{{QStringLiteral("state"), QStringLiteral("ready")},
                                    {QStringLiteral("note_id"), QStringLiteral("note-standup")},
                                    {QStringLiteral("audio_available"), true},
                                    {QStringLiteral("updated_at"), QStringLiteral("2024-05-01T10:00:00Z")}});
    const APIRecordingFinalizationStatus status =
        run(client().recordingFinalizationStatus(kClientID, token()));
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/recordings/status/") + kLowerClientID);
    EXPECT_EQ(status.state, APIRecordingFinalizationStatus::State::ready);
    EXPECT_EQ(status.noteID, QStringLiteral("note-standup"));

    service().clearRequests();
    run(client().dismissRecording(kClientID, token()));
    EXPECT_EQ(onlyRequest().method, "DELETE");
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/recordings/") + kLowerClientID);

    service().scriptFault("DELETE", QStringLiteral("/v1/recordings/.*"), StandInFault::response(200, "{}"));
    EXPECT_NO_THROW(runSync(client().dismissRecording(kClientID, token())));
    service().scriptFault("DELETE", QStringLiteral("/v1/recordings/.*"), StandInFault::response(200, "[]"));
    EXPECT_EQ(apiErrorKind(client().dismissRecording(kClientID, token())), APIError::Kind::malformedResponse);
}

TEST_F(APINotesEndpointsTest, AudioRangesReadTheAnswerAsItComes) {
    const QByteArray audio = service().data().audio.value(QStringLiteral("note-standup"));
    const APIAudioRange first = run(client().audioRange(QStringLiteral("note-standup"), 0, 100, token()));
    const standin::StandInRequest request = onlyRequest();
    EXPECT_EQ(request.header("Range"), "bytes=0-99");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_FALSE(request.hasHeader("Accept"));
    EXPECT_TRUE(first.isPartial);
    EXPECT_EQ(first.statusCode, 206);
    EXPECT_EQ(first.data, audio.left(100));
    EXPECT_EQ(first.totalLength, audio.size());
    EXPECT_EQ(first.contentRange, QStringLiteral("bytes 0-99/%1").arg(audio.size()));
    EXPECT_EQ(first.acceptRanges, QStringLiteral("bytes"));
    EXPECT_EQ(first.contentType, QStringLiteral("audio/wav"));

    struct Case {
        StandInFault fault;
        bool partial;
        qint64 total;
    } const cases[] = {
        {StandInFault::response(206, QByteArray(100, 'a'), {{"Content-Range", "bytes 0-99/*"}}, "audio/wav"),
         true, 100},
        {StandInFault::response(206, QByteArray(100, 'a'), {{"Content-Range", "bytes 0-99/ 1000"}},
                                "audio/wav"),
         true, 100},
        {StandInFault::response(206, QByteArray(10, 'a'),
                                {{"Content-Range", "bytes 0-9/99999999999999999999"}}, "audio/wav"),
         true, 10},
        {StandInFault::response(200, QByteArray(300, 'a'), {}, "audio/wav"), false, 300},
        {StandInFault::response(203, QByteArray(40, 'a'), {}, "audio/wav"), false, 40},
    };
    for (const Case& testCase : cases) {
        service().scriptFault("GET", QStringLiteral("/v1/audio/note-standup"), testCase.fault);
        const APIAudioRange range = run(client().audioRange(QStringLiteral("note-standup"), 0, 100, token()));
        EXPECT_EQ(range.isPartial, testCase.partial);
        EXPECT_EQ(range.totalLength, testCase.total);
    }
    EXPECT_EQ(APIAudioRange::totalLengthFrom(200, std::nullopt, QStringLiteral("1234")), 1234);
    EXPECT_EQ(APIAudioRange::totalLengthFrom(206, std::nullopt, QStringLiteral("1234")), std::nullopt);
    EXPECT_EQ(APIAudioRange::totalLengthFrom(206, QStringLiteral("bytes 0-1/-5"), std::nullopt), -5);
    EXPECT_EQ(APIAudioRange::strictInteger(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(APIAudioRange::strictInteger(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(APIAudioRange::strictInteger(u"+"), std::nullopt);
}

TEST_F(APINotesEndpointsTest, AudioRangeRefusalsAndBadRanges) {
    service().scriptFault("GET", QStringLiteral("/v1/audio/.*"),
                          StandInFault::response(416, QByteArray(), {}, {}));
    EXPECT_EQ(apiErrorOf(client().audioRange(QStringLiteral("note-standup"), 0, 1, token())),
              APIError::malformedResponse(QStringLiteral("HTTP 416 without an error envelope.")));
    EXPECT_EQ(apiErrorCodeOf(client().audioRange(QStringLiteral("note-standup"), 1 << 30, 10, token())),
              APIErrorCode::invalidRequest);

    service().clearRequests();
    EXPECT_EQ(apiErrorKind(client().audioRange(QStringLiteral("note-standup"), 0, 0, token())),
              APIError::Kind::malformedResponse);
    EXPECT_EQ(apiErrorKind(client().audioRange(QStringLiteral("note-standup"),
                                               std::numeric_limits<qint64>::max(), 2, token())),
              APIError::Kind::malformedResponse);
    EXPECT_TRUE(service().requests().isEmpty());
    EXPECT_EQ(LiveCorvelAPIClient::audioRangeHeader(0, 65536), QByteArray("bytes=0-65535"));
    EXPECT_EQ(LiveCorvelAPIClient::audioRangeHeader(std::numeric_limits<qint64>::max(), 1),
              QByteArray("bytes=9223372036854775807-9223372036854775807"));
}

TEST_F(APINotesEndpointsTest, AudioTransportFailuresReachTheCallerUnwrapped) {
    const LiveCorvelAPIClient offline = offlineClient();
    EXPECT_THROW(runSync(offline.audioRange(QStringLiteral("n"), 0, 10, token())), APINetworkError);
}
