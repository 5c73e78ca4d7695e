#include "road/RoadFixture.h"

#include "notes/TranscriptSearchIndex.h"
#include "notes/TranscriptSearchSegment.h"
#include "recording/RecordingClientID.h"
#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QtEndian>

#include <csignal>
#include <cstdio>

namespace corvel {
namespace {

using test::RoadFixture;
using test::runSync;

class Road : public RoadFixture {
protected:
    // Waits until the meeting is settled on its server note: no pending row, no marker, no audio.
    void awaitSettled(const Started& recording) {
        ASSERT_TRUE(advanceUntil([&] {
            return !app_->pendingMeetings().containsMeeting(recording.meeting) &&
                   app_->markers().markers().isEmpty() && !QFile::exists(recording.wav);
        })) << "pending rows: "
            << app_->pendingMeetings().meetings().size() << ", markers: " << app_->markers().markers().size();
    }

    // What the user sees of a settled recording's note: listed with its title and summary, its
    // transcript searchable, and a note-ready notification on the bus.
    void expectListedNote(const QString& clientID, qint64 serviceBytes) {
        const QString noteID = QStringLiteral("note-") + clientID;
        const std::optional<MeetingNoteItem> item = listedNote(noteID);
        ASSERT_TRUE(item) << "the note is listed";
        EXPECT_EQ(item->title, road_->noteTitle);
        EXPECT_TRUE(item->hasSummary);

        MeetingNotesViewModel& notes = app_->notesViewModel();
        notes.selectNote(item->id());
        ASSERT_TRUE(test::spinUntil(
            [&] { return !notes.isLoadingSelectedContent() && notes.selectedDetail().has_value(); }, 30000));
        const MeetingNoteDetail& detail = *notes.selectedDetail();
        EXPECT_EQ(detail.summary.value_or(QString()), road_->noteSummary);
        const QJsonArray turns = road_->speakerTurns(serviceBytes);
        ASSERT_EQ(detail.speakerTurns.size(), turns.size());
        for (qsizetype i = 0; i < turns.size(); ++i) {
            EXPECT_EQ(detail.speakerTurns.at(i).speaker, turns.at(i)[QStringLiteral("speaker")].toString());
            EXPECT_EQ(detail.speakerTurns.at(i).text, turns.at(i)[QStringLiteral("text")].toString());
        }
        const TranscriptSearchResult found = TranscriptSearchIndex::result(
            TranscriptSearchSegments::make(detail.transcript, detail.speakerTurns),
            QStringLiteral("ROADMAP"));
        EXPECT_EQ(found.matches.size(), 1) << "transcript search finds a scripted word";

        ASSERT_TRUE(test::spinUntil([this] { return !notificationServer_->notifyCalls.isEmpty(); }, 30000));
        EXPECT_EQ(notificationServer_->notifyCalls.size(), 1);
        EXPECT_TRUE(notificationServer_->notifyCalls.constFirst().summary.contains(road_->noteTitle) ||
                    notificationServer_->notifyCalls.constFirst().body.contains(road_->noteTitle))
            << notificationServer_->notifyCalls.constFirst().summary.toStdString();
    }

    static quint32 declaredDataSize(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray header = file.read(kHeaderSize);
        return header.size() == kHeaderSize ? qFromLittleEndian<quint32>(header.constData() + 40) : 0;
    }

    QList<standin::StandInRequest> claimRequests() const {
        QList<standin::StandInRequest> claims;
        for (const standin::StandInRequest& request : service_->requests()) {
            if (request.method == "POST" && request.path == QLatin1String("/v1/recordings")) {
                claims.append(request);
            }
        }
        return claims;
    }

    QList<standin::StandInRequest> serviceRequestsSince(qsizetype first) const {
        return service_->requests().mid(first);
    }
};

TEST_F(Road, RecordsStreamsStopsAndListsTheServerNote) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);

    playTone(14);
    const Started recording = startRecording();
    ASSERT_FALSE(recording.clientID.isEmpty());
    EXPECT_EQ(app_->pendingMeetings().meeting(recording.meeting)->state, PendingMeetingState::recording);
    ASSERT_EQ(app_->markers().markers().size(), 1);
    EXPECT_EQ(app_->markers().markers().constFirst().audioPath, recording.wav);
    // The live transcript shows the scripted words while recording.
    ASSERT_TRUE(test::spinUntil(
        [this] { return app_->transcript().text().contains(QStringLiteral("The roadmap slips a week")); },
        30000))
        << app_->transcript().text().toStdString();
    const std::optional<standin::StandInRoad::Recording> streaming = serviceRecording(recording.clientID);
    ASSERT_TRUE(streaming) << "the service knows the recording while it streams";
    EXPECT_FALSE(streaming->finished);
    runFor(10.0 - 2.0);
    stopRecording();

    // Stopped: waiting for the note, the audio and the marker kept until the service vouches for them.
    const QString& wav = recording.wav;
    ASSERT_TRUE(QFile::exists(wav));
    EXPECT_EQ(app_->pendingMeetings().meeting(recording.meeting)->state,
              PendingMeetingState::awaitingServerNote);
    EXPECT_EQ(app_->markers().markers().size(), 1);
    const std::optional<standin::StandInRoad::Recording> held = serviceRecording(recording.clientID);
    ASSERT_TRUE(held && held->finished);
    const QByteArray recorded = pcmOf(wav);
    EXPECT_GT(recorded.size(), 8 * standin::StandInRoad::kBytesPerSecond);
    EXPECT_TRUE(held->audio == recorded)
        << "the service holds every byte of the recording: " << held->audio.size() << " of "
        << recorded.size();
    EXPECT_EQ(held->connections, 1);

    awaitSettled(recording);
    expectListedNote(recording.clientID, held->audio.size());
}

TEST_F(Road, ARecordingUnderFiveSecondsLeavesNothingAndAsksTheServiceNothing) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    playTone(6);
    const qsizetype before = service_->requests().size();
    const Started recording = startRecording();
    ASSERT_FALSE(recording.wav.isEmpty());
    runFor(3.0);
    stopRecording();
    settle();
    advanceBy(120);

    EXPECT_FALSE(QFile::exists(recording.wav));
    EXPECT_TRUE(QDir(places_.recordingsFolder()).entryList(QDir::Files).isEmpty())
        << QDir(places_.recordingsFolder()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(app_->markers().markers().isEmpty());
    EXPECT_TRUE(app_->pendingMeetings().meetings().isEmpty());
    QStringList others;
    for (const standin::StandInRequest& request : serviceRequestsSince(before)) {
        if (request.path != QLatin1String("/v1/transcribe/realtime")) {
            others.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        }
    }
    EXPECT_TRUE(others.isEmpty()) << others.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(notificationServer_->notifyCalls.size(), 0);
}

TEST_F(Road, ANetworkDropInTheMiddleLosesNoAudioAndEndsWithTheSameNote) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    road_->dropStream(4 * standin::StandInRoad::kBytesPerSecond, 3000);

    playTone(14);
    const Started recording = startRecording();
    ASSERT_FALSE(recording.clientID.isEmpty());
    ASSERT_TRUE(test::spinUntil([this] { return road_->refusedConnections() >= 1; }, 30000))
        << "the stand-in refuses reconnects for a while";
    // The live transcript resumes past the drop.
    ASSERT_TRUE(test::spinUntil(
        [this] {
            return app_->transcript().text().contains(QStringLiteral("Marketing drafts the announcement"));
        },
        60000))
        << app_->transcript().text().toStdString();
    runFor(2.0);
    stopRecording();

    ASSERT_TRUE(QFile::exists(recording.wav));
    const std::optional<standin::StandInRoad::Recording> held = serviceRecording(recording.clientID);
    ASSERT_TRUE(held && held->finished);
    EXPECT_GE(held->connections, 2);
    const QByteArray recorded = pcmOf(recording.wav);
    EXPECT_TRUE(held->audio == recorded)
        << "the service holds every byte of the recording: " << held->audio.size() << " of "
        << recorded.size();

    awaitSettled(recording);
    expectListedNote(recording.clientID, held->audio.size());
}

// Not a test of its own: the app process that the crash test below starts and kills.
TEST_F(Road, RecordsUntilKilled) {
    if (!isChild()) {
        GTEST_SKIP() << "runs only as the recording process of the crash test";
    }
    places_.root = qEnvironmentVariable("CORVEL_ROAD_CHILD_ROOT");
    places_.serviceBaseURL = QUrl(qEnvironmentVariable("CORVEL_ROAD_CHILD_BASE_URL"));
    places_.serviceOrigin = QUrl(qEnvironmentVariable("CORVEL_ROAD_CHILD_ORIGIN"));
    places_.keychainService = qEnvironmentVariable("CORVEL_ROAD_CHILD_KEYCHAIN");
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);
    const Started recording = startRecording();
    ASSERT_FALSE(recording.wav.isEmpty());
    std::fputs("recording\n", stdout);
    std::fflush(stdout);
    runFor(600.0);
}

TEST_F(Road, AKilledRecordingIsRepairedByUploadAndEndsWithTheSameNote) {
    service_->data().uploadChunkSize = 64 * 1024;
    playTone(12);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVEL_ROAD_CHILD_ROOT"), places_.root);
    environment.insert(QStringLiteral("CORVEL_ROAD_CHILD_BASE_URL"), places_.serviceBaseURL.toString());
    environment.insert(QStringLiteral("CORVEL_ROAD_CHILD_ORIGIN"), places_.serviceOrigin.toString());
    environment.insert(QStringLiteral("CORVEL_ROAD_CHILD_KEYCHAIN"), places_.keychainService);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // The child records from this program's sound server, microphone included.
    environment.remove(QStringLiteral("CORVEL_TEST_OWN_PULSE"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Road.RecordsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    // The stand-in answers the child from this process's event loop: it keeps running throughout.
    QByteArray output;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            output += child.readAllStandardOutput();
            return output.contains("recording\n") || child.state() != QProcess::Running;
        },
        120000));
    ASSERT_TRUE(output.contains("recording\n"))
        << "the child did not start recording: " << output.toStdString();
    runFor(5.0);
    child.kill(); // SIGKILL: nothing of the process runs any more
    ASSERT_TRUE(test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(test::spinUntil(
        [this] { return route_->connectionCount() >= 1 && route_->connection(0).disconnected; }, 30000));

    // The next start of the app over the same folders, with the session the child stored.
    launch();
    ASSERT_EQ(app_->ownerID(), kUserID) << "the stored session is restored";
    ASSERT_TRUE(test::spinUntil([this] { return !app_->markers().markers().isEmpty(); }, 10000));
    const ActiveRecordingMarker marker = app_->markers().markers().constFirst();
    const Started recording{
        marker.meetingID, marker.audioPath,
        text::uuidText(RecordingClientID::clientID(QFileInfo(marker.audioPath).completeBaseName()),
                       text::LetterCase::Lower)};
    const std::optional<standin::StandInRoad::Recording> cut = serviceRecording(recording.clientID);
    ASSERT_TRUE(cut && cut->cut && !cut->finished) << "the service saw the stream end without a finish";
    const QByteArray recorded = pcmOf(marker.audioPath);
    EXPECT_GT(recorded.size(), 3 * standin::StandInRoad::kBytesPerSecond);
    // The header says what the killed recorder last wrote into it, up to a second behind the audio.
    const quint32 declared = declaredDataSize(marker.audioPath);
    EXPECT_LE(static_cast<qsizetype>(declared), recorded.size());

    awaitSettled(recording);
    const std::optional<standin::StandInRoad::Recording> repaired = serviceRecording(recording.clientID);
    ASSERT_TRUE(repaired && repaired->finished);
    EXPECT_TRUE(repaired->audio == recorded)
        << "the repair upload carried the whole recording: " << repaired->audio.size() << " of "
        << recorded.size();
    ASSERT_EQ(service_->data().uploads.size(), 1);
    const standin::StandInData::Upload& upload = service_->data().uploads.first();
    EXPECT_TRUE(upload.completed);
    EXPECT_GT(upload.acceptedRanges.size(), 1) << "uploaded in chunks";
    // The claim measures the audio by the bytes in the file, not by the header left behind; the
    // service takes the PCM after the data chunk's header whatever size it names.
    const QList<standin::StandInRequest> claims = claimRequests();
    ASSERT_EQ(claims.size(), 1);
    EXPECT_EQ(claims.first().jsonObject()[QStringLiteral("size_bytes")].toInteger(),
              kHeaderSize + recorded.size());
    EXPECT_DOUBLE_EQ(claims.first().jsonObject()[QStringLiteral("duration_seconds")].toDouble(),
                     static_cast<double>(recorded.size()) / standin::StandInRoad::kBytesPerSecond)
        << "header declared " << declared << " of " << recorded.size() << " bytes";
    expectListedNote(recording.clientID, repaired->audio.size());
}

} // namespace
} // namespace corvel
