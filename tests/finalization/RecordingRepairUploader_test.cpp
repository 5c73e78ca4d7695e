#include "finalization/RecordingRepairUploader.h"

#include "WavFixtures.h"
#include "api/APIStandInFixture.h"
#include "finalization/RecordingUploadClaimFailure.h"
#include "foundation/SerialWorker.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace corvel {
namespace {

using standin::StandInFault;

const QUuid kClient = QUuid::fromString(QStringLiteral("2b7f0c1e-3d4a-4b5c-9d6e-7f8091a2b3c4"));

class RecordingRepairUploaderTest : public test::APIStandInFixture {
protected:
    // The file name carries the client ID in capitals, while the claim is expected to send it in
    // lower case.
    void SetUp() override {
        APIStandInFixture::SetUp();
        ASSERT_TRUE(folder_.isValid());
        audio_ = folder_.filePath(kClient.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav"));
        test::WavFixture fixture;
        // The header takes 44 bytes and the single mono 16-bit frame two, so the ranges below end
        // in "/46".
        fixture.frames = 1; // a 46-byte file
        file_ = fixture.bytes();
        test::writeFile(audio_, file_);
    }

    // Passing no intent builds a marker whose intent was not stored, which the uploader must
    // refuse.
    ActiveRecordingMarker
    marker(std::optional<RecordingUploadIntent> intent = RecordingUploadIntent::repair) const {
        ActiveRecordingMarker m;
        m.ownerID = QStringLiteral("user-1");
        m.meetingID = kClient;
        m.audioPath = audio_;
        m.startedAt = QDateTime(QDate(2026, 1, 2), QTime(9, 30, 5), Qt::UTC);
        m.repairUploadIntent = intent;
        return m;
    }

    RecordingRepairUploader uploader() {
        // The deleter does nothing because the fixture owns the client. This pointer does not keep
        // it alive, so the uploader must not outlive the fixture.
        const std::shared_ptr<const CorvelAPIClient> client(client_.get(), [](const CorvelAPIClient*) {});
        return RecordingRepairUploader(
            client,
            [this](QString ownerID) -> QCoro::Task<QString> {
                ownersAsked_.append(ownerID);
                co_return token();
            },
            worker_);
    }

    QString repair(const ActiveRecordingMarker& m) {
        const RecordingRepairUploader up = uploader();
        return test::runSync(up.repair(m));
    }

    // Lists the ranges in the order recorded. A request without the header still adds an empty
    // entry, so the length equals the number of chunk requests.
    QStringList chunkRanges() const {
        QStringList ranges;
        for (const standin::StandInRequest& request :
             service_->requestsTo("PUT", QStringLiteral("/uploads/.*"))) {
            ranges.append(QString::fromLatin1(request.header("Content-Range").value_or(QByteArray())));
        }
        return ranges;
    }

    template <typename Error>
    std::optional<Error> failure(const ActiveRecordingMarker& m) {
        // Returns a copy of the expected error. Another standard exception is reported as a test
        // failure, but a repair that succeeds gives an empty result without a report, so callers
        // must check that a value came back.
        try {
            repair(m);
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "another failure: " << other.what();
        }
        return std::nullopt;
    }

    QTemporaryDir folder_;
    QString audio_;
    QByteArray file_;
    QStringList ownersAsked_;
    std::shared_ptr<SerialWorker> worker_ = std::make_shared<SerialWorker>(QStringLiteral("repair-test"));
};

TEST_F(RecordingRepairUploaderTest, ClaimsSendsInTheServicesChunksAndCompletes) {
    // With 16-byte chunks the 46 bytes split into 16, 16 and 14. Range ends are inclusive, so the
    // last one is 32-45.
    service_->data().uploadChunkSize = 16;
    const QString job = repair(marker());
    EXPECT_EQ(job, QStringLiteral("job-rec-1"));
    EXPECT_EQ(chunkRanges(), (QStringList{QStringLiteral("bytes 0-15/46"), QStringLiteral("bytes 16-31/46"),
                                          QStringLiteral("bytes 32-45/46")}));
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(file_, QCryptographicHash::Sha256).toHex());
    const QJsonObject claim =
        service_->requestsTo("POST", QStringLiteral("/v1/recordings")).first().jsonObject();
    EXPECT_EQ(claim.value(QStringLiteral("client_id")).toString(), kClient.toString(QUuid::WithoutBraces));
    EXPECT_EQ(claim.value(QStringLiteral("sha256")).toString(), sha);
    EXPECT_EQ(claim.value(QStringLiteral("size_bytes")).toInteger(), 46);
    // One frame at 24000 frames per second, so the duration must not be rounded to zero.
    EXPECT_DOUBLE_EQ(claim.value(QStringLiteral("duration_seconds")).toDouble(), 1.0 / 24000.0);
    EXPECT_EQ(claim.value(QStringLiteral("format")).toString(), QStringLiteral("wav"));
    EXPECT_EQ(claim.value(QStringLiteral("started_at")).toString(), QStringLiteral("2026-01-02T09:30:05Z"));
    EXPECT_TRUE(claim.value(QStringLiteral("repair")).toBool());
    EXPECT_FALSE(claim.contains(QStringLiteral("reclaim")));
    // Chunks go to the upload address without the account's token, although a token is asked for
    // before each one.
    for (const standin::StandInRequest& put : service_->requestsTo("PUT", QStringLiteral("/uploads/.*"))) {
        EXPECT_FALSE(put.header("Authorization").has_value());
    }
    const QJsonObject completion =
        service_->requestsTo("POST", QStringLiteral("/v1/recordings/.*/complete")).first().jsonObject();
    EXPECT_EQ(completion.value(QStringLiteral("sha256")).toString(), sha);
    EXPECT_EQ(service_->data().uploads.first().received(), file_);
    // A token for the owner before the claim, before each chunk and before the completion.
    EXPECT_EQ(ownersAsked_, QStringList(5, QStringLiteral("user-1")));
}

TEST_F(RecordingRepairUploaderTest, ReclaimSaysSoAndCarriesTheMeetingContext) {
    ActiveRecordingMarker m = marker(RecordingUploadIntent::reclaim);
    m.plannedTitle = QStringLiteral("Planning");
    m.attendeeNames = {QStringLiteral("Ana")};
    repair(m);
    const QJsonObject claim =
        service_->requestsTo("POST", QStringLiteral("/v1/recordings")).first().jsonObject();
    // The claim names exactly one of the two intents; here it is reclaim, and the planned title
    // and attendees travel along as context.
    EXPECT_TRUE(claim.value(QStringLiteral("reclaim")).toBool());
    EXPECT_FALSE(claim.contains(QStringLiteral("repair")));
    EXPECT_TRUE(claim.value(QStringLiteral("context")).isObject());
}

TEST_F(RecordingRepairUploaderTest, FollowsResumePointsButNotTheSameOneTwice) {
    service_->data().uploadChunkSize = 16;
    // The service already holds 32 bytes: the cursor jumps there.
    service_->scriptFault("PUT", QStringLiteral("/uploads/.*"),
                          StandInFault::error(409, QStringLiteral("upload_mismatch"),
                                              QStringLiteral("Elsewhere"), true,
                                              QJsonObject{{QStringLiteral("received_bytes"), 0}}));
    // The first chunk is answered with a resume point of 0, so the same range is sent again before
    // the upload moves on.
    repair(marker());
    EXPECT_EQ(chunkRanges().first(), QStringLiteral("bytes 0-15/46"));
    EXPECT_EQ(chunkRanges().value(1), QStringLiteral("bytes 0-15/46"));

    service_->clearRequests();
    service_->data().uploads.clear();
    // The refusal is scripted for two requests. The first moves the cursor to 8, and the second
    // names 8 again, so no progress is possible. Giving up at the repeat keeps the uploader from
    // looping on the same chunk.
    service_->scriptFault("PUT", QStringLiteral("/uploads/.*"),
                          StandInFault::error(409, QStringLiteral("upload_mismatch"),
                                              QStringLiteral("Elsewhere"), true,
                                              QJsonObject{{QStringLiteral("received_bytes"), 8}}),
                          2);
    const std::optional<APIError> repeated = failure<APIError>(marker());
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->message(), QStringLiteral("Invalid or repeated repair upload cursor"));

    service_->clearRequests();
    service_->scriptFault("PUT", QStringLiteral("/uploads/.*"),
                          StandInFault::error(409, QStringLiteral("upload_mismatch"), QStringLiteral("Done"),
                                              true, QJsonObject{{QStringLiteral("received_bytes"), 46}}));
    // The stand-in holds nothing of this claim, so its completion refuses; only the jump matters.
    EXPECT_THROW(repair(marker()), APIError);
    // A resume point of 46 equals the file size: nothing is left to send, so one chunk request is
    // followed directly by the completion.
    EXPECT_EQ(chunkRanges().size(), 1);
    EXPECT_EQ(service_->requestsTo("POST", QStringLiteral("/v1/recordings/.*/complete")).size(), 1);
}

TEST_F(RecordingRepairUploaderTest, RefusesBadSlotsCursorsAndFilesBeforeSending) {
    struct ChunkSizeCase {
        qint64 size;
        bool accepted;
    };
    // Zero and negative sizes could never advance the cursor. The upper limit itself is accepted,
    // and one byte more is refused.
    for (const ChunkSizeCase c : {ChunkSizeCase{0, false}, ChunkSizeCase{-4, false},
                                  ChunkSizeCase{RecordingRepairUploader::kMaximumChunkBytes + 1, false},
                                  ChunkSizeCase{RecordingRepairUploader::kMaximumChunkBytes, true}}) {
        SCOPED_TRACE(c.size);
        service_->data().uploadChunkSize = c.size;
        service_->data().uploads.clear();
        if (c.accepted) {
            EXPECT_EQ(repair(marker()), QStringLiteral("job-rec-1"));
        } else {
            const std::optional<APIError> error = failure<APIError>(marker());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message(), QStringLiteral("Invalid repair chunk size"));
        }
    }

    // A capability on another port: nothing is sent to it.
    service_->data().uploadChunkSize = 16;
    service_->data().origin = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(service_->port() + 1));
    // The accepted chunk size above did send data, so the record is cleared before checking that
    // this repair sends none.
    service_->clearRequests();
    const std::optional<APIError> capability = failure<APIError>(marker());
    ASSERT_TRUE(capability);
    EXPECT_EQ(capability->message(), QStringLiteral("Invalid recording upload capability"));
    EXPECT_TRUE(chunkRanges().isEmpty());
    service_->data().origin = service_->origin();

    // A cursor that does not cover the chunk just sent.
    service_->scriptFault("PUT", QStringLiteral("/uploads/.*"),
                          StandInFault::response(200, R"({"received_bytes": 3})"));
    // The chunk covered bytes 0 to 15, so a successful answer must report 16; 3 is refused
    // although the status is 200.
    const std::optional<APIError> cursor = failure<APIError>(marker());
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->message(), QStringLiteral("Invalid repair upload cursor"));

    // Files that are not mono 16-bit PCM never reach the service.
    service_->clearRequests();
    test::WavFixture stereo;
    stereo.frames = 10;
    stereo.channels = 2;
    // Overwrites the recording for the rest of the test. The missing intent and the missing owner
    // below still report their own errors, which shows that both are checked before the file's
    // format.
    test::writeFile(audio_, stereo.bytes());
    const std::optional<APIError> format = failure<APIError>(marker());
    ASSERT_TRUE(format);
    EXPECT_EQ(format->message(), QStringLiteral("Repair requires mono Int16 PCM WAV"));
    EXPECT_TRUE(service_->requests().isEmpty());

    const std::optional<APIError> noIntent = failure<APIError>(marker(std::nullopt));
    ASSERT_TRUE(noIntent);
    EXPECT_EQ(noIntent->message(), QStringLiteral("Recording upload intent was not persisted"));
    ActiveRecordingMarker ownerless = marker();
    ownerless.ownerID.reset();
    const std::optional<APIError> noOwner = failure<APIError>(ownerless);
    ASSERT_TRUE(noOwner);
    EXPECT_EQ(noOwner->kind(), APIError::Kind::notAuthenticated);
}

TEST_F(RecordingRepairUploaderTest, AClaimRefusedForGoodIsFinalAndAPassingOneIsNot) {
    service_->scriptFault("POST", QStringLiteral("/v1/recordings"),
                          StandInFault::error(403, QStringLiteral("forbidden"), QStringLiteral("No"), false));
    // A refusal that may not be retried is wrapped in its own error type, with the service's error
    // kept as the cause. That lets callers tell a final refusal from a passing one.
    const std::optional<RecordingUploadClaimFailure> refused = failure<RecordingUploadClaimFailure>(marker());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->cause().message(), QStringLiteral("No"));

    // The claim succeeds by status, but its recording ID is a number, so the answer cannot be
    // used. This too counts as final.
    service_->scriptFault("POST", QStringLiteral("/v1/recordings"),
                          StandInFault::response(201, R"({"recording_id": 5})"));
    EXPECT_TRUE(failure<RecordingUploadClaimFailure>(marker()));

    service_->scriptFault(
        "POST", QStringLiteral("/v1/recordings"),
        StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("Later"), true));
    // A retryable error comes through unwrapped, so the repair can be tried again later.
    const std::optional<APIError> passing = failure<APIError>(marker());
    ASSERT_TRUE(passing);
    EXPECT_TRUE(passing->isRetryable());
}

TEST_F(RecordingRepairUploaderTest, ACancelledRepairStopsBetweenChunks) {
    service_->data().uploadChunkSize = 16;
    CancellationSource source;
    service_->data().dropAfterAccepting = [&source](const standin::StandInData::Upload&) {
        source.cancel();
        return false;
    };
    const RecordingRepairUploader up = uploader();
    EXPECT_THROW(test::runSync(up.repair(marker(), source.token())), CancellationError);
    EXPECT_EQ(chunkRanges().size(), 1);
}

} // namespace
} // namespace corvel
