#include "FinalizationFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace corvel {
namespace {

constexpr qint64 kChunk = 16 * 1024;

class FinalizationRestartTest : public test::FinalizationFixture {
protected:
    // A recording of two seconds whose repair the service offers, in chunks of 16 KiB.
    QUuid makeRepairableRecording() {
        service_->data().uploadChunkSize = kChunk;
        const QUuid meetingID = makeRecording(48000, owner());
        scriptStatuses(
            {with(status(QStringLiteral("processing")), {{QStringLiteral("repair_available"), true}})});
        return meetingID;
    }

    // The next start over the same folders: reconciliation finds the marker, the watch sees the owed
    // upload and the repair takes it up where the service's bytes end.
    void restartAndFinishTheUpload(const QUuid& meetingID) {
        makeFinalizer();
        EXPECT_TRUE(test::spinUntil([&] { return finalizer_->isWatching(meetingID); }));
        ASSERT_TRUE(advanceUntil(
            [&] {
                const std::optional<ActiveRecordingMarker> m = marker(meetingID);
                return m && m->repairJobID.has_value();
            },
            120));
        expectUploadedOnceWhole();
        expectMarkerAfterOneUpload(meetingID);
        EXPECT_EQ(service_->requestsTo("POST", QStringLiteral("/v1/recordings")).size(), 2);
        // The resumed upload began at the start of the file and moved on at the service's 409.
        const QList<standin::StandInRequest> chunks =
            service_->requestsTo("PUT", QStringLiteral("/uploads/.*"));
        const auto fromStart =
            std::count_if(chunks.cbegin(), chunks.cend(), [](const standin::StandInRequest& r) {
                return r.header("Content-Range").value_or(QByteArray()).startsWith("bytes 0-");
            });
        EXPECT_EQ(fromStart, 2);
    }
};

// The app quits in the middle of a repair upload: the marker keeps the upload's intent, and the next
// start takes the upload up again where the service's bytes end.
TEST_F(FinalizationRestartTest, ARepairCutOffByTheEndOfTheAppResumesAtTheNextStart) {
    makeFinalizer();
    const QUuid meetingID = makeRepairableRecording();
    int accepted = 0;
    // The third chunk is taken and its answer lost; the client does not re-send it on its own.
    service_->data().dropAfterAccepting = [&accepted](const standin::StandInData::Upload&) {
        return ++accepted == 3;
    };
    test::LogCapture log;
    ASSERT_TRUE(finalizer_->startRecordingRepair(meetingID));
    ASSERT_TRUE(advanceUntil(
        [&] { return !log.matching(QStringLiteral("recording.repair_waiting")).isEmpty(); }, 30));
    EXPECT_EQ(marker(meetingID)->repairUploadIntent, RecordingUploadIntent::repair);

    // The end of the app: its view model and everything it ran are gone; the marker stays.
    viewModel_.reset();
    finalizer_ = nullptr;
    ASSERT_EQ(service_->data().uploads.size(), 1);
    EXPECT_EQ(service_->data().uploads.first().receivedBytes(), 3 * kChunk);

    restartAndFinishTheUpload(meetingID);
}

// Not a test of its own: the app in the child process that the test below kills. It starts over
// its parent's folders and service, reconciles and repairs until it is killed.
TEST_F(FinalizationRestartTest, DISABLED_RepairsUntilKilled) {
    ASSERT_TRUE(qEnvironmentVariableIsSet(kServiceVariable));
    makeFinalizer();
    advanceUntil([] { return false; }, 1e9);
}

// The app is killed (SIGKILL) just after the service took the third chunk of a repair upload.
TEST_F(FinalizationRestartTest, ARepairKilledMidUploadResumesByTheServicesCursor) {
    const QUuid meetingID = makeRepairableRecording();
    QProcess child;
    int accepted = 0;
    service_->data().dropAfterAccepting = [&child, &accepted](const standin::StandInData::Upload&) {
        if (++accepted == 3) {
            child.kill(); // SIGKILL: the answer to the third chunk never arrives
        }
        return accepted == 3;
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWorkFolderVariable), workFolder_);
    environment.insert(QString::fromLatin1(kServiceVariable), service_->baseURL().toString());
    environment.insert(QString::fromLatin1(kServiceTokenVariable), test::runSync(serviceToken_()));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FinalizationRestartTest.DISABLED_RepairsUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 120000))
        << "the child's repair never reached its third chunk";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(accepted, 3);

    ASSERT_EQ(service_->data().uploads.size(), 1);
    EXPECT_EQ(service_->data().uploads.first().receivedBytes(), 3 * kChunk);
    EXPECT_EQ(marker(meetingID)->repairUploadIntent, RecordingUploadIntent::repair);
    EXPECT_EQ(marker(meetingID)->repairAttempts, 0);

    service_->data().dropAfterAccepting = nullptr;
    restartAndFinishTheUpload(meetingID);
}

} // namespace
} // namespace corvel
