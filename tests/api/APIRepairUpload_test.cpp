#include "APIStandInFixture.h"

#include "api/APINetworkError.h"
#include "api/APIRecordingUploadOffsetConflict.h"

#include <QCryptographicHash>

#include <limits>

using namespace corvel;
using namespace corvel::test;
using standin::StandInFault;

namespace {

// QUuid keeps no letter case: this upper-case spelling comes back in lower case, which is the form
// ClaimBodies expects in the JSON.
const QUuid kClientID = QUuid::fromString(QStringLiteral("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));

class APIRepairUploadTest : public APIStandInFixture {
protected:
    // Hash and size are computed from `file` and the rest is fixed, so two calls with the same
    // bytes give equal JSON. Tests rebuild a claim to compare with instead of keeping the one they
    // sent.
    APIRecordingRepairClaim claim(const QByteArray& file,
                                  RecordingUploadIntent intent = RecordingUploadIntent::repair) const {
        APIRecordingRepairClaim value;
        value.clientID = kClientID;
        value.durationSeconds = 12.5;
        value.sha256 =
            QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex());
        value.sizeBytes = file.size();
        value.intent = intent;
        // The 750 ms must vanish from the JSON: ClaimBodies expects 10:00:00Z, so the time is cut
        // to whole seconds, where rounding would give 10:00:01Z.
        value.startedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 750), Qt::UTC);
        return value;
    }

    // The suffix is appended to the origin as text, so it has to bring its own leading slash.
    QUrl uploadURL(const QString& suffix = QStringLiteral("/uploads/rec-1")) {
        return QUrl(service().origin().toString() + suffix);
    }
};

} // namespace

TEST_F(APIRepairUploadTest, ClaimBodies) {
    const QByteArray file(100, 'w');
    APIRecordingRepairClaim reclaim = claim(file, RecordingUploadIntent::reclaim);
    const QJsonObject body = reclaim.toJson();
    // Comparing the whole object also proves absence: a reclaim carries no "repair" member, and no
    // "context" while that is unset.
    EXPECT_EQ(body, (QJsonObject{
                        {QStringLiteral("client_id"), QStringLiteral("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d")},
                        {QStringLiteral("duration_seconds"), 12.5},
                        {QStringLiteral("format"), QStringLiteral("wav")},
                        {QStringLiteral("sha256"), reclaim.sha256},
                        {QStringLiteral("size_bytes"), 100},
                        {QStringLiteral("reclaim"), true},
                        {QStringLiteral("started_at"), QStringLiteral("2024-05-01T10:00:00Z")}}));
    const QJsonObject repair = claim(file).toJson();
    EXPECT_TRUE(repair.value(QStringLiteral("repair")).toBool());
    EXPECT_FALSE(repair.contains(QStringLiteral("reclaim")));
    // An empty context is not the same as an unset one: once set, it is written out as {}.
    reclaim.context = QJsonObject();
    EXPECT_EQ(reclaim.toJson().value(QStringLiteral("context")), QJsonValue(QJsonObject()));
    // Raw values are matched with their case, and one that does not match gives no intent rather
    // than a default.
    EXPECT_EQ(recordingUploadIntentFromRawValue(QStringLiteral("Repair")), std::nullopt);
}

TEST_F(APIRepairUploadTest, ClaimChunkConflictResumedChunkAndComplete) {
    QByteArray file;
    // Bytes 0 to 99 all differ, so a chunk cut at the wrong offset could not pass the body
    // comparison.
    for (int i = 0; i < 100; ++i) {
        file.append(static_cast<char>(i));
    }
    const APIRecordingUploadSlot slot = run(client().claimRecordingRepair(claim(file), token()));
    const standin::StandInRequest claimRequest = onlyRequest();
    EXPECT_EQ(claimRequest.method, "POST");
    EXPECT_EQ(claimRequest.path, QStringLiteral("/v1/recordings"));
    EXPECT_EQ(claimRequest.jsonObject(), claim(file).toJson());
    EXPECT_EQ(claimRequest.header("Authorization"), "Bearer " + token().toUtf8());

    service().clearRequests();
    EXPECT_EQ(run(client().uploadRecordingRepairChunk(slot.uploadURL, file.left(40), 0, 100)).receivedBytes,
              40);
    const standin::StandInRequest chunk = onlyRequest();
    EXPECT_EQ(chunk.method, "PUT");
    // The range's end is inclusive: 40 bytes from offset 0 end at 39, followed by the total of
    // 100.
    EXPECT_EQ(chunk.header("Content-Range"), "bytes 0-39/100");
    EXPECT_EQ(chunk.header("Content-Type"), "audio/wav");
    // The chunk call takes no access token; the upload URL from the claim is all that the request
    // presents.
    EXPECT_FALSE(chunk.hasHeader("Authorization"));
    EXPECT_FALSE(chunk.hasHeader("Accept"));
    EXPECT_EQ(chunk.body, file.left(40));

    // The client thinks it sent more than the service holds: the service answers with its cursor.
    try {
        // Only bytes 0-39 have arrived, so a chunk at 60 would leave 40-59 missing.
        runSync(client().uploadRecordingRepairChunk(slot.uploadURL, file.mid(60, 40), 60, 100));
        FAIL() << "expected an offset conflict";
    } catch (const APIRecordingUploadOffsetConflict& conflict) {
        EXPECT_EQ(conflict.receivedBytes(), 40);
    }
    // Resuming at the reported cursor closes the gap: 40 + 60 = 100 bytes received.
    EXPECT_EQ(
        run(client().uploadRecordingRepairChunk(slot.uploadURL, file.mid(40, 60), 40, 100)).receivedBytes,
        100);
    // The log now holds all three chunks, so onlyRequest() would fail here.
    EXPECT_EQ(service().lastRequest()->header("Content-Range"), "bytes 40-99/100");

    service().clearRequests();
    const APIRecordingRepairJob job =
        run(client().completeRecordingRepair(slot.recordingID, claim(file).sha256, token()));
    EXPECT_EQ(onlyRequest().path,
              QStringLiteral("/v1/recordings/") + slot.recordingID + QStringLiteral("/complete"));
    EXPECT_EQ(onlyRequest().jsonObject(), (QJsonObject{{QStringLiteral("sha256"), claim(file).sha256}}));
    EXPECT_FALSE(job.jobID.isEmpty());
}

TEST_F(APIRepairUploadTest, CapabilitiesAndChunksOutsideTheRulesAreRefusedUnsent) {
    const APIError refusal =
        APIError::malformedResponse(QStringLiteral("Invalid recording upload capability"));
    const QString origin = service().origin().toString();
    const QString port = QString::number(service().port());
    const QUrl otherPort(QStringLiteral("http://127.0.0.1:%1/uploads/x").arg(service().port() + 1));
    // The first five rows pair a valid chunk with a URL off the service's origin or carrying
    // credentials: another host name, port or scheme, a user name, a password. The other five keep
    // a good URL and break the range: an empty chunk, a negative offset, a zero total, 95 + 10 =
    // 105 past 100, and an offset so large that adding the size would overflow qint64.
    struct Case {
        QUrl url;
        qsizetype size;
        qint64 offset;
        qint64 total;
    } const cases[] = {
        {QUrl(QStringLiteral("http://localhost:") + port + QStringLiteral("/uploads/x")), 10, 0, 100},
        {otherPort, 10, 0, 100},
        {QUrl(QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/uploads/x")), 10, 0, 100},
        {QUrl(QStringLiteral("http://user@127.0.0.1:") + port + QStringLiteral("/uploads/x")), 10, 0, 100},
        {QUrl(QStringLiteral("http://:secret@127.0.0.1:") + port + QStringLiteral("/uploads/x")), 10, 0, 100},
        {uploadURL(), 0, 0, 100},
        {uploadURL(), 10, -1, 100},
        {uploadURL(), 10, 0, 0},
        {uploadURL(), 10, 95, 100},
        {uploadURL(), 10, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(apiErrorOf(client().uploadRecordingRepairChunk(testCase.url, QByteArray(testCase.size, 'x'),
                                                                 testCase.offset, testCase.total)),
                  refusal)
            << testCase.url.toString().toStdString() << " " << testCase.offset;
    }
    // The log is never cleared in this test, so its being empty shows that each refusal came
    // before any traffic.
    EXPECT_TRUE(service().requests().isEmpty());

    // Same origin, written with the default port spelled out.
    const LiveCorvelAPIClient https(APIConfiguration(QUrl(QStringLiteral("https://api.example/v1")), QUrl()),
                                    session_.get());
    EXPECT_TRUE(https.isAcceptableUploadCapability(QUrl(QStringLiteral("https://api.example:443/up/1"))));
    // Another port or another scheme makes another origin, even with the same host.
    EXPECT_FALSE(https.isAcceptableUploadCapability(QUrl(QStringLiteral("https://api.example:8443/up/1"))));
    EXPECT_FALSE(https.isAcceptableUploadCapability(QUrl(QStringLiteral("http://api.example/up/1"))));
    // A chunk may end exactly at the total: 96 + 4 = 100.
    EXPECT_TRUE(LiveCorvelAPIClient::isAcceptableChunk(4, 96, 100));
}

// A 409 becomes an offset conflict only when its code is upload_mismatch and received_bytes is a
// possible position in the file. Otherwise it stays an APIError with the service's code, so that a
// caller never resumes from a senseless cursor.
TEST_F(APIRepairUploadTest, ConflictsNeedAUsableCursorAndRedirectsAreNotFollowed) {
    const QString path = QStringLiteral("/uploads/x");
    struct Case {
        StandInFault fault;
        // Each row fills one of these two: `conflict` when a cursor is expected, `code` when a
        // plain APIError is.
        std::optional<qint64> conflict;
        std::optional<APIErrorCode> code;
    } const cases[] = {
        {StandInFault::error(409, QStringLiteral("upload_mismatch"), QStringLiteral("m"), true,
                             {{QStringLiteral("received_bytes"), 42}}),
         42,
         {}},
        {StandInFault::error(409, QStringLiteral("upload_mismatch"), QStringLiteral("m"), true,
                             {{QStringLiteral("received_bytes"), 100}}),
         100,
         {}},
        {StandInFault::error(409, QStringLiteral("upload_mismatch"), QStringLiteral("m"), true,
                             {{QStringLiteral("received_bytes"), 101}}),
         {},
         APIErrorCode::uploadMismatch},
        {StandInFault::error(409, QStringLiteral("upload_mismatch"), QStringLiteral("m"), true,
                             {{QStringLiteral("received_bytes"), -1}}),
         {},
         APIErrorCode::uploadMismatch},
        {StandInFault::error(409, QStringLiteral("upload_mismatch"), QStringLiteral("m"), true),
         {},
         APIErrorCode::uploadMismatch},
        {StandInFault::error(409, QStringLiteral("conflict"), QStringLiteral("m"), false,
                             {{QStringLiteral("received_bytes"), 42}}),
         {},
         APIErrorCode::conflict},
    };
    for (const Case& testCase : cases) {
        service().scriptFault("PUT", path, testCase.fault);
        try {
            // The cursor is judged against the total of 100, not the chunk's end at 10: 42 and 100
            // are accepted, 101 is not.
            runSync(client().uploadRecordingRepairChunk(uploadURL(path), QByteArray(10, 'x'), 0, 100));
            ADD_FAILURE() << "expected a failure";
        } catch (const APIRecordingUploadOffsetConflict& conflict) {
            // On a row that expects a plain error `conflict` is empty, so a conflict thrown there
            // fails this comparison.
            EXPECT_EQ(std::optional<qint64>(conflict.receivedBytes()), testCase.conflict);
        } catch (const APIError& error) {
            EXPECT_FALSE(testCase.conflict);
            EXPECT_EQ(error.code(), testCase.code);
        }
    }

    service().clearRequests();
    // A 307 asks for the same method and body at the new address, so following it would put a
    // second request in the log.
    service().scriptFault(
        "PUT", path,
        StandInFault::response(307, {}, {{"Location", uploadURL(QStringLiteral("/uploads/y")).toEncoded()}}));
    EXPECT_EQ(apiErrorOf(client().uploadRecordingRepairChunk(uploadURL(path), QByteArray(10, 'x'), 0, 100)),
              APIError::malformedResponse(QStringLiteral("HTTP 307 without an error envelope.")));
    EXPECT_EQ(service().requests().size(), 1);

    // A success status is not enough: the body lacks received_bytes, so there is no cursor to
    // return and decoding throws.
    service().scriptFault("PUT", path, StandInFault::response(200, R"({"received":10})"));
    EXPECT_THROW(runSync(client().uploadRecordingRepairChunk(uploadURL(path), QByteArray(10, 'x'), 0, 100)),
                 APIDecodingError);

    // A dropped connection is the caller's to retry: the chunk is not sent again on its own.
    service().clearRequests();
    service().scriptFault("PUT", path, StandInFault::drop());
    EXPECT_THROW(runSync(client().uploadRecordingRepairChunk(uploadURL(path), QByteArray(10, 'x'), 0, 100)),
                 APINetworkError);
    EXPECT_EQ(service().requests().size(), 1);
}
