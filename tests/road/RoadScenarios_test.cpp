#include "road/RoadFixture.h"

#include "app/AppProcess.h"
#include "app/AppTray.h"
#include "app/QuitSignals.h"
#include "audio/WavHeaderRegistry.h"
#include "foundation/UserDefaults.h"
#include "notices/AppPreferencesModel.h"

#include "notes/TranscriptSearchIndex.h"
#include "notes/TranscriptSearchSegment.h"
#include "recording/RecordingClientID.h"
#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace corvel {
namespace {

using test::RoadFixture;
using test::runSync;

class Road : public RoadFixture {
protected:
    // Waits until the meeting is settled on its server note: no pending row, no marker, no audio.
    void awaitSettled(const Started& recording) {
        // All three conditions must hold in the same poll, since the row, the marker and the file
        // may go at different moments. Once this returns successfully the audio file is gone, so a
        // caller that wants to compare its bytes has to read them first.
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
        // Selecting a note loads its content later, through the event loop. Waiting for the
        // loading flag alone could succeed before a detail is there, so the detail must be present
        // too before it is dereferenced below.
        ASSERT_TRUE(test::spinUntil(
            [&] { return !notes.isLoadingSelectedContent() && notes.selectedDetail().has_value(); }, 30000));
        const MeetingNoteDetail& detail = *notes.selectedDetail();
        EXPECT_EQ(detail.summary.value_or(QString()), road_->noteSummary);
        // The expected turns are worked out from the number of audio bytes the service holds, so a
        // recording that arrived shorter is held against a shorter script. The sizes are asserted
        // equal before the loop because it indexes both lists with the same counter.
        const QJsonArray turns = road_->speakerTurns(serviceBytes);
        ASSERT_EQ(detail.speakerTurns.size(), turns.size());
        for (qsizetype i = 0; i < turns.size(); ++i) {
            EXPECT_EQ(detail.speakerTurns.at(i).speaker, turns.at(i)[QStringLiteral("speaker")].toString());
            EXPECT_EQ(detail.speakerTurns.at(i).text, turns.at(i)[QStringLiteral("text")].toString());
        }
        // The scripted line reads "The roadmap slips a week", while the query is in capitals: the
        // single match shows that case is ignored, and that the word isn't counted once for the
        // transcript and again for the speaker turns.
        const TranscriptSearchResult found = TranscriptSearchIndex::result(
            TranscriptSearchSegments::make(detail.transcript, detail.speakerTurns),
            QStringLiteral("ROADMAP"));
        EXPECT_EQ(found.matches.size(), 1) << "transcript search finds a scripted word";

        ASSERT_TRUE(test::spinUntil([this] { return !notificationServer_->notifyCalls.isEmpty(); }, 30000));
        // The count covers every notification this server has received so far in the test, so an
        // extra one raised earlier in the scenario fails here as well. The title may stand in
        // either the summary or the body.
        EXPECT_EQ(notificationServer_->notifyCalls.size(), 1);
        EXPECT_TRUE(notificationServer_->notifyCalls.constFirst().summary.contains(road_->noteTitle) ||
                    notificationServer_->notifyCalls.constFirst().body.contains(road_->noteTitle))
            << notificationServer_->notifyCalls.constFirst().summary.toStdString();
    }

    // Reads the data chunk's size from the WAV header: four little-endian bytes at offset 40. A
    // file too short to hold the header gives 0, and so does one that can't be opened, which is
    // also reported as a failure. The value is what the header claims, which can differ from the
    // bytes that follow it.
    static quint32 declaredDataSize(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray header = file.read(kHeaderSize);
        return header.size() == kHeaderSize ? qFromLittleEndian<quint32>(header.constData() + 40) : 0;
    }

    // Picks out the requests that announce a recording to the service. The path is compared whole,
    // so a request to something below it, or another method on the same path, doesn't count as a
    // claim.
    QList<standin::StandInRequest> claimRequests() const {
        QList<standin::StandInRequest> claims;
        for (const standin::StandInRequest& request : service_->requests()) {
            if (request.method == "POST" && request.path == QLatin1String("/v1/recordings")) {
                claims.append(request);
            }
        }
        return claims;
    }

    // Starts this program again as the app's process for one child test, recording into this test's
    // folders against this test's stand-in, from this program's sound server.
    void startChild(QProcess& child, const QString& test) const {
        // The child starts from a copy of this process's environment, so whatever isn't replaced
        // or removed below reaches it unchanged. The four CORVEL_ROAD_CHILD values have to match
        // the names that adoptParentPlaces reads.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVEL_ROAD_CHILD_ROOT"), places_.root);
        environment.insert(QStringLiteral("CORVEL_ROAD_CHILD_BASE_URL"), places_.serviceBaseURL.toString());
        environment.insert(QStringLiteral("CORVEL_ROAD_CHILD_ORIGIN"), places_.serviceOrigin.toString());
        environment.insert(QStringLiteral("CORVEL_ROAD_CHILD_KEYCHAIN"), places_.keychainService);
        // In a build with AddressSanitizer, a leak report at exit would turn the child's exit code
        // nonzero, and the quit tests require 0. This replaces any options inherited from the
        // parent.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.remove(QStringLiteral("CORVEL_TEST_OWN_PULSE"));
        child.setProcessEnvironment(environment);
        // Only the error output is passed through to the parent's own. Standard output stays
        // captured, because awaitChildRecording looks there for the child's signal.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The filter picks one test of this suite, so the name given must be spelled exactly as in
        // its TEST_F. With a wrong name no test would run, and the parent would wait for a line
        // that never comes.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Road.") + test});
    }

    // The child's places, from its parent.
    void adoptParentPlaces() {
        // Has to run before the app is launched or the options are filled from these places;
        // otherwise the child would record into the folders its own fixture set up, and the parent
        // would find nothing in its own.
        places_.root = qEnvironmentVariable("CORVEL_ROAD_CHILD_ROOT");
        places_.serviceBaseURL = QUrl(qEnvironmentVariable("CORVEL_ROAD_CHILD_BASE_URL"));
        places_.serviceOrigin = QUrl(qEnvironmentVariable("CORVEL_ROAD_CHILD_ORIGIN"));
        places_.keychainService = qEnvironmentVariable("CORVEL_ROAD_CHILD_KEYCHAIN");
    }

    // Waits for the child to say it records; the stand-in answers it from this event loop meanwhile.
    static bool awaitChildRecording(QProcess& child) {
        // Output is gathered across polls because a pipe may deliver the line in pieces, and the
        // test framework prints to the same stream. The wait also ends when the child is no longer
        // running, so an early exit fails at once instead of after two minutes. Callers wait for
        // the start first, since a process still starting would end the wait too.
        QByteArray output;
        test::spinUntil(
            [&] {
                output += child.readAllStandardOutput();
                return output.contains("recording\n") || child.state() != QProcess::Running;
            },
            120000);
        return output.contains("recording\n");
    }

    // Takes the number of requests counted earlier as the index of the first one wanted: with 7
    // before, the result begins at index 7, and it is empty if nothing was added.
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
    // Waiting for the transcript above has already used some recording time, so these eight
    // seconds come on top of it. That is why the file can be required to hold more than eight
    // seconds of audio below.
    runFor(10.0 - 2.0);
    stopRecording();

    // Stopped: waiting for the note, the audio and the marker kept until the service vouches for them.
    const QString& wav = recording.wav;
    ASSERT_TRUE(QFile::exists(wav));
    EXPECT_EQ(app_->pendingMeetings().meeting(recording.meeting)->state,
              PendingMeetingState::awaitingServerNote);
    EXPECT_EQ(app_->markers().markers().size(), 1);
    // The service's copy and the file's samples are both taken here, before awaitSettled, which
    // waits for the file to be removed.
    const std::optional<standin::StandInRoad::Recording> held = serviceRecording(recording.clientID);
    ASSERT_TRUE(held && held->finished);
    const QByteArray recorded = pcmOf(wav);
    EXPECT_GT(recorded.size(), 8 * standin::StandInRoad::kBytesPerSecond);
    EXPECT_TRUE(held->audio == recorded)
        << "the service holds every byte of the recording: " << held->audio.size() << " of "
        << recorded.size();
    // An undisturbed recording must travel over a single connection. The network-drop test expects
    // at least two, so a needless reconnect would show up here.
    EXPECT_EQ(held->connections, 1);

    awaitSettled(recording);
    expectListedNote(recording.clientID, held->audio.size());
}

TEST_F(Road, ARecordingUnderFiveSecondsLeavesNothingAndAsksTheServiceNothing) {
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    playTone(6);
    // Counted after sign-in, so that the account's own requests don't show up among those blamed
    // on the recording.
    const qsizetype before = service_->requests().size();
    const Started recording = startRecording();
    ASSERT_FALSE(recording.wav.isEmpty());
    runFor(3.0);
    stopRecording();
    settle();
    // The checks that follow are all for things that must be absent. Advancing first gives delayed
    // work the chance to appear, so that they don't pass merely because they looked too early.
    advanceBy(120);

    EXPECT_FALSE(QFile::exists(recording.wav));
    EXPECT_TRUE(QDir(places_.recordingsFolder()).entryList(QDir::Files).isEmpty())
        << QDir(places_.recordingsFolder()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(app_->markers().markers().isEmpty());
    EXPECT_TRUE(app_->pendingMeetings().meetings().isEmpty());
    QStringList others;
    // The live stream opens while recording, before anyone can know how short the recording will
    // be, so its path is let through. Any other request, such as a claim or an upload, is listed
    // by method and path and fails the test.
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
    // Set up before recording starts, so that the drop is in place when the stream opens. The
    // first argument is four seconds' worth of audio, expressed in bytes.
    road_->dropStream(4 * standin::StandInRoad::kBytesPerSecond, 3000);

    playTone(14);
    const Started recording = startRecording();
    ASSERT_FALSE(recording.clientID.isEmpty());
    // A refused connection proves that the app tried to reconnect while the service was still
    // turning it away. Without this wait the test could go on without having met the outage.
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
    // The comparison is byte for byte, so it catches a stretch lost in the outage as well as one
    // sent twice after the reconnect; equal lengths alone would not show a swapped or damaged
    // part.
    EXPECT_TRUE(held->audio == recorded)
        << "the service holds every byte of the recording: " << held->audio.size() << " of "
        << recorded.size();

    awaitSettled(recording);
    expectListedNote(recording.clientID, held->audio.size());
}

// Not a test of its own: the app process that the crash test below starts and kills.
TEST_F(Road, RecordsUntilKilled) {
    // A normal run of the whole suite meets this test as well; skipping keeps it from recording
    // for ten minutes with no parent to end it.
    if (!isChild()) {
        GTEST_SKIP() << "runs only as the recording process of the crash test";
    }
    adoptParentPlaces();
    launch();
    runSync(app_->signIn(kEmail, kPassword));
    ASSERT_EQ(app_->ownerID(), kUserID);
    const Started recording = startRecording();
    ASSERT_FALSE(recording.wav.isEmpty());
    // Standard output is a pipe here and therefore buffered in blocks, so without the flush the
    // line could sit in this process while the parent waits. It is written only once a recording
    // file is known to exist.
    std::fputs("recording\n", stdout);
    std::fflush(stdout);
    runFor(600.0);
}

TEST_F(Road, AKilledRecordingIsRepairedByUploadAndEndsWithTheSameNote) {
    // Small chunks make even a few seconds of audio span several of them, which the check on the
    // accepted ranges further down depends on.
    service_->data().uploadChunkSize = 64 * 1024;
    playTone(12);
    QProcess child;
    startChild(child, QStringLiteral("RecordsUntilKilled"));
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(awaitChildRecording(child)) << "the child did not start recording";
    runFor(5.0);
    child.kill(); // SIGKILL: nothing of the process runs any more
    ASSERT_TRUE(test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(test::spinUntil(
        [this] { return route_->connectionCount() >= 1 && route_->connection(0).disconnected; }, 30000));

    // The next start of the app over the same folders, with the session the child stored.
    launch();
    ASSERT_EQ(app_->ownerID(), kUserID) << "the stored session is restored";
    ASSERT_TRUE(test::spinUntil([this] { return !app_->markers().markers().isEmpty(); }, 10000));
    // Copied out of the list, because settling the recording empties it. The killed process can't
    // hand over its details, so the recording is rebuilt from the marker: the client ID is derived
    // from the audio file's base name and written in lower case to match the service's key.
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
    // One upload in several accepted ranges means the repair was a single transfer sent in pieces,
    // not a series of attempts that each started over.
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
    // The duration must follow from the samples on disk. If the header still said 5 seconds while
    // the file held 5.5 seconds of samples, the claim would have to say 5.5.
    EXPECT_DOUBLE_EQ(claims.first().jsonObject()[QStringLiteral("duration_seconds")].toDouble(),
                     static_cast<double>(recorded.size()) / standin::StandInRoad::kBytesPerSecond)
        << "header declared " << declared << " of " << recorded.size() << " bytes";
    expectListedNote(recording.clientID, repaired->audio.size());
}

// Not a test of its own: the app's process, with its quit path, that the quit test below starts and
// ends with SIGTERM.
TEST_F(Road, RecordsUntilTerminated) {
    if (!isChild()) {
        GTEST_SKIP() << "runs only as the app process of the quit test";
    }
    adoptParentPlaces();
    // Both handlers are installed before the app process is created, so a signal that arrives
    // during startup already finds them in place. The window-close child leaves this first one
    // out, as it quits by a key press.
    QuitSignals::install();
    WavHeaderRegistry::installTerminationHandlers();
    AppProcess::Options options;
    // A fresh ID for each run, so that runs don't share one. The Id128 form is 32 hex digits
    // without braces or dashes.
    options.applicationID =
        QStringLiteral("com.corvel.roadtest.") + QUuid::createUuid().toString(QUuid::Id128);
    options.inputs.places = places_.appPlaces();
    options.inputs.waitClock = slowClock_;
    options.inputs.makeRecorder = recorders();
    options.shell.withTray = false;
    AppProcess process(std::move(options));
    process.begin();
    // begin() returns before the app exists, hence the wait before it is dereferenced. The
    // reference taken next is good only until the quit path tears the app down, so after the loop
    // the process is asked for its app again.
    ASSERT_TRUE(test::spinUntil([&] { return process.app() != nullptr; }, 60000));
    DivuzoRoredarApp& app = *process.app();
    AccountModel& account = *app.bootstrap().accountModel;
    runSync(account.start(), 30000);
    runSync(account.signIn(kEmail, kPassword), 30000);
    ASSERT_TRUE(test::spinUntil(
        [&] { return app.bootstrap().permissionStatusModel->hasAudioCapturePermission(); }, 60000));
    ASSERT_TRUE(runSync(app.model().startNewRecording(), 60000));
    // Changed last, just before the parent is told to go ahead, so that the signal arrives soon
    // after the change. The parent then looks for the value in the defaults file, which shows that
    // quitting doesn't lose a recent setting.
    app.bootstrap().appPreferencesModel->setMeetingEndedNotificationsEnabled(false);
    std::fputs("recording\n", stdout);
    std::fflush(stdout);
    // The quit path ends this loop once it has torn the app down.
    QEventLoop loop;
    // An upper limit of ten minutes, so that a quit that never happens can't hang the process. In
    // that case the app still exists, and the check below fails.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(process.app(), nullptr) << "the quit path tore the app down";
}

// Not a test of its own: the app's process, with its tray but on a desktop that has none, that the
// test below starts. Closing the window while it records keeps it recording; once the parent says
// so, launching the app again brings the window back and Ctrl+Q there quits.
TEST_F(Road, RecordsWithTheWindowClosedUntilCtrlQ) {
    if (!isChild()) {
        GTEST_SKIP() << "runs only as the app process of the window-close test";
    }
    adoptParentPlaces();
    WavHeaderRegistry::installTerminationHandlers();
    AppProcess::Options options;
    options.applicationID =
        QStringLiteral("com.corvel.roadtest.") + QUuid::createUuid().toString(QUuid::Id128);
    options.inputs.places = places_.appPlaces();
    options.inputs.waitClock = slowClock_;
    options.inputs.makeRecorder = recorders();
    AppProcess process(std::move(options));
    process.begin();
    // This child waits for the shell where the other waits for the app, since the window and the
    // tray are both reached through it.
    ASSERT_TRUE(test::spinUntil([&] { return process.shell() != nullptr; }, 60000));
    DivuzoRoredarApp& app = *process.app();
    AccountModel& account = *app.bootstrap().accountModel;
    runSync(account.start(), 30000);
    runSync(account.signIn(kEmail, kPassword), 30000);
    ASSERT_TRUE(test::spinUntil(
        [&] { return app.bootstrap().permissionStatusModel->hasAudioCapturePermission(); }, 60000));
    ASSERT_TRUE(runSync(app.model().startNewRecording(), 60000));
    ASSERT_TRUE(test::spinUntil([&] { return process.shell()->notesWindow() != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(process.shell()->notesWindow(), 60000));
    // Establishes the case under test: with a tray host present, the app would have another place
    // to show that it is still recording.
    ASSERT_FALSE(process.shell()->tray()->hasHost());

    process.shell()->notesWindow()->close();
    EXPECT_FALSE(process.isQuitting()) << "a recording keeps the app running";
    // The shell lets go of the closed window later, through the event loop. No pointer to it is
    // kept across this point; the window that comes back is fetched anew.
    ASSERT_TRUE(test::spinUntil([&] { return process.shell()->notesWindow() == nullptr; }, 10000));
    EXPECT_EQ(app.bootstrap().recordingStatusModel->state(), RecordingState::recording);
    // The same word as in the other children, but sent later: here it means that the recording has
    // outlived its window.
    std::fputs("recording\n", stdout);
    std::fflush(stdout);

    // The parent writes a line once it saw the notice.
    bool told = false;
    // Standard input is watched through the event loop because a blocking read would stop the app,
    // and its recording with it. What the line says doesn't matter, only that at least one byte
    // came. If the parent closes the pipe instead, read gives 0 and the wait runs out. The
    // notifier is switched off after one call, as a closed pipe would keep firing it.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char line[16];
        told = ::read(STDIN_FILENO, line, sizeof line) > 0;
        input.setEnabled(false);
    });
    ASSERT_TRUE(test::spinUntil([&] { return told; }, 120000));
    // A second launch asks the running app to show itself.
    process.delegate().applicationShouldHandleReopen(process.shell()->hasVisibleWindows());
    ASSERT_TRUE(test::spinUntil([&] { return process.shell()->notesWindow() != nullptr; }, 10000));
    MeetingNotesWindow* const window = process.shell()->notesWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    // Qt delivers a window's shortcuts only while that window is active, so being visible isn't
    // enough for the key press below.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(process.isQuitting()) << "Ctrl+Q runs the quit path";
    // The quit path ends this loop once it has torn the app down.
    QEventLoop loop;
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(process.app(), nullptr) << "the quit path tore the app down";
}

// A desktop without a tray: closing the window while a recording runs leaves it running and says
// so in a notification; Ctrl+Q in the window brought back quits as the tray's quit row does, the
// recording's header made final and its marker kept for the next start.
TEST_F(Road, ClosingTheWindowWithoutATrayKeepsARecordingAndCtrlQQuits) {
    playTone(12);
    QProcess child;
    startChild(child, QStringLiteral("RecordsWithTheWindowClosedUntilCtrlQ"));
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(awaitChildRecording(child)) << "the child did not keep recording";
    // Returns a copy of the matching call, or nothing. Both return statements must yield the same
    // optional type, because the lambda's return type is deduced from them. The app runs in the
    // child, yet its notification reaches this process's server.
    const auto notice = [this] {
        for (const test::FakeNotificationServer::NotifyCall& call : notificationServer_->notifyCalls) {
            if (call.summary == QStringLiteral("Corvel is still recording")) {
                return std::optional(call);
            }
        }
        return std::optional<test::FakeNotificationServer::NotifyCall>();
    };
    ASSERT_TRUE(test::spinUntil([&] { return notice().has_value(); }, 60000))
        << "the closed window's recording went on without a word";
    EXPECT_TRUE(notice()->body.contains(QStringLiteral("Open Corvel again"))) << notice()->body.toStdString();
    runFor(2.0);
    child.write("quit\n");
    ASSERT_TRUE(test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // The child is a test run of its own, so a failed check there comes back as a nonzero exit
    // code; its messages can be read in its output.
    EXPECT_EQ(child.exitCode(), 0) << "the child's checks failed";

    const QStringList markers = QDir(places_.markerFolder()).entryList(QDir::Files);
    EXPECT_EQ(markers.size(), 1) << "the recording's marker stays";
    const QStringList recordings =
        QDir(places_.recordingsFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files);
    ASSERT_EQ(recordings.size(), 1);
    const QString wav = QDir(places_.recordingsFolder()).filePath(recordings.constFirst());
    const qint64 fileBytes = QFileInfo(wav).size();
    EXPECT_GT(fileBytes - kHeaderSize, 2 * standin::StandInRoad::kBytesPerSecond);
    // Dividing by 2 and multiplying again rounds down to whole two-byte samples: with 100,001
    // bytes after the header, the header must declare 100,000. A trailing half sample is thus
    // tolerated, but a header that lags behind the audio is not.
    EXPECT_EQ(static_cast<qint64>(declaredDataSize(wav)), (fileBytes - kHeaderSize) / 2 * 2)
        << "the header matches the disk";
}

TEST_F(Road, ATerminatedRecordingKeepsItsMarkerAndHeaderAndTheNextStartFinishesIt) {
    playTone(12);
    QProcess child;
    startChild(child, QStringLiteral("RecordsUntilTerminated"));
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(awaitChildRecording(child)) << "the child did not start recording";
    runFor(3.0);
    child.terminate(); // SIGTERM: the quit path runs
    ASSERT_TRUE(test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
    // A process ended by a signal is reported as a crash exit, so a normal exit shows that SIGTERM
    // was handled and the process finished by itself.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the quit path ended the process, not the alarm";
    EXPECT_EQ(child.exitCode(), 0);

    // Not stopped: the marker and the file stay, the header says what the file holds.
    const QStringList markers = QDir(places_.markerFolder()).entryList(QDir::Files);
    ASSERT_EQ(markers.size(), 1) << "the recording's marker stays";
    const QStringList recordings =
        QDir(places_.recordingsFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files);
    ASSERT_EQ(recordings.size(), 1);
    const QString wav = QDir(places_.recordingsFolder()).filePath(recordings.constFirst());
    const qint64 fileBytes = QFileInfo(wav).size();
    EXPECT_GT(fileBytes - kHeaderSize, 2 * standin::StandInRoad::kBytesPerSecond);
    EXPECT_EQ(static_cast<qint64>(declaredDataSize(wav)), (fileBytes - kHeaderSize) / 2 * 2)
        << "the header matches the disk";
    // The preference set just before the signal was written.
    EXPECT_FALSE(
        UserDefaults(places_.defaultsFile()).boolValue(QStringLiteral("meetingEndedNotificationsEnabled")));

    // The next start carries the recording on to its note.
    launch();
    ASSERT_EQ(app_->ownerID(), kUserID) << "the stored session is restored";
    ASSERT_TRUE(test::spinUntil([this] { return !app_->markers().markers().isEmpty(); }, 10000));
    const ActiveRecordingMarker marker = app_->markers().markers().constFirst();
    // The marker must name the very file found on disk after the quit, which shows that the next
    // start takes up the old recording instead of beginning another.
    EXPECT_EQ(marker.audioPath, wav);
    const Started recording{
        marker.meetingID, marker.audioPath,
        text::uuidText(RecordingClientID::clientID(QFileInfo(marker.audioPath).completeBaseName()),
                       text::LetterCase::Lower)};
    // Read before settling, since the file is deleted once the service has everything. This test
    // requires only that the service ends up with the same bytes, not which way the missing part
    // got there.
    const QByteArray recorded = pcmOf(marker.audioPath);
    awaitSettled(recording);
    const std::optional<standin::StandInRoad::Recording> settled = serviceRecording(recording.clientID);
    ASSERT_TRUE(settled && settled->finished);
    EXPECT_TRUE(settled->audio == recorded)
        << "the service holds the whole recording: " << settled->audio.size() << " of " << recorded.size();
    expectListedNote(recording.clientID, settled->audio.size());
}

} // namespace
} // namespace corvel
