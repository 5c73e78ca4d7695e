#pragma once

#include "audio/PulseTestServer.h"
#include "foundation/SystemClock.h"
#include "foundation/Text.h"
#include "standin/StandInRealtimeRoute.h"
#include "standin/StandInRoad.h"
#include "standin/StandInService.h"
#include "standin/StandInWorkspace.h"
#include "support/Coro.h"
#include "support/FakeNotificationServer.h"
#include "support/RoadApp.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace corvel::test {

// The whole road over the test services: the stand-in service with its realtime route, per-account
// workspace and road state; a notification server on the private session bus; a sine microphone and
// a tone player on the test PulseAudio; a temporary XDG tree; and the app itself, started over them.
class RoadFixture : public ::testing::Test {
protected:
    static inline const QString kEmail = QStringLiteral("demo@corvel.test");
    static inline const QString kPassword = QStringLiteral("corvel-demo");
    static inline const QString kUserID = QStringLiteral("user-demo");
    static constexpr qint64 kHeaderSize = 44;

    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(PulseTestServer::isRunning()) << "the test services' PulseAudio is not running";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests need the private session bus";
        service_ = std::make_unique<standin::StandInService>();
        ASSERT_TRUE(service_->listen());
        workspace_.install(*service_);
        route_ = std::make_unique<standin::StandInRealtimeRoute>(*service_);
        road_ = std::make_unique<standin::StandInRoad>(*service_, *route_, workspace_);
        places_.root = root_.path();
        places_.serviceBaseURL = service_->baseURL();
        places_.serviceOrigin = service_->origin();
        places_.keychainService =
            QStringLiteral("com.corvel.road-test.") + QUuid::createUuid().toString(QUuid::Id128);
        // The app's folders (and so the places' paths) follow the tree from here on.
        places_.exportXDG();
        if (isChild()) {
            return; // the test that started this process plays the tone and takes the notifications
        }
        microphone_ = std::make_unique<PulseTestServer::SineMicrophone>(QStringLiteral("road_mic"), 220);
        ASSERT_TRUE(microphone_->isLoaded());
        // Another test program may hold the desktop's notification name for a moment.
        notificationServer_ = std::make_unique<FakeNotificationServer>(QStringLiteral("road-notify"));
        ASSERT_TRUE(spinUntil([this] { return notificationServer_->start(); }, 60000));
    }

    void TearDown() override {
        if (player_) {
            player_->kill();
            player_->waitForFinished();
        }
        settle();
        app_.reset();
        settle();
        QStandardPaths::setTestModeEnabled(true);
        notificationServer_.reset();
        microphone_.reset();
    }

    // Set in a child process that records into its parent's folders and service.
    static bool isChild() { return qEnvironmentVariableIsSet("CORVEL_ROAD_CHILD_ROOT"); }

    // A start of the app over the test's folders, signed in with the stored session if there is one;
    // returns once the sound server granted capture, as the record button waits for it.
    RoadApp& launch() {
        app_ = runSync(RoadApp::launch(places_, slowClock_, recorders()), 60000);
        EXPECT_TRUE(spinUntil([this] { return app_->permissionStatus().hasAudioCapturePermission(); }, 60000))
            << "the sound server's capture probe did not answer";
        return *app_;
    }

    RoadApp::RecorderFactory recorders() {
        return RecordingController::defaultRecorderFactory(taps_, systemClock_);
    }

    void playTone(double seconds) {
        const QString tone = root_.filePath(QStringLiteral("tone.sox.wav"));
        ASSERT_TRUE(PulseTestServer::run(
            QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
             QStringLiteral("2"), tone, QStringLiteral("synth"), QString::number(seconds),
             QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")}));
        player_ = std::make_unique<QProcess>();
        player_->start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=50"), QStringLiteral("-d"),
                                                  QStringLiteral("test_sink"), tone});
        ASSERT_TRUE(player_->waitForStarted());
    }

    // Lets real time pass with the event loop running (the recorders and the socket keep real time).
    static void runFor(double seconds) {
        spinUntil([] { return false; }, static_cast<int>(seconds * 1000));
    }

    // Runs the event loop until nothing has happened for a while, or `done` holds.
    static void settle(const std::function<bool()>& done = [] { return false; }) {
        QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
        int idle = 0;
        QDeadlineTimer limit(5000);
        while (idle < 20 && !done() && !limit.hasExpired()) {
            QCoreApplication::sendPostedEvents();
            if (dispatcher->processEvents(QEventLoop::AllEvents)) {
                idle = 0;
            } else {
                ++idle;
                QThread::msleep(5);
            }
        }
    }

    // Lets `seconds` pass on the slow clock in steps, the work running between them.
    void advanceBy(double seconds, double step = 5) {
        for (double passed = 0; passed < seconds; passed += step) {
            settle();
            slowClock_->advance(step);
        }
        settle();
    }

    // Lets the work run and moves the slow clock to each next wake-up, until `done` holds or
    // `maxSeconds` of clock time have passed.
    bool advanceUntil(const std::function<bool()>& done, double maxSeconds = 900) {
        double elapsed = 0;
        const QDeadlineTimer realTime(120000);
        while (!realTime.hasExpired()) {
            settle(done);
            if (done()) {
                return true;
            }
            const double next = slowClock_->nextDeadline();
            if (next < 0) {
                continue; // nothing waits on the clock: the work is still running
            }
            if (elapsed + next > maxSeconds) {
                return false;
            }
            slowClock_->advance(next);
            elapsed += next;
        }
        return done();
    }

    // A recording as the test follows it: its pending meeting, its file and the client id the
    // service knows it by (from the file's name).
    struct Started {
        QUuid meeting;
        QString wav;
        QString clientID;
    };

    // Starts a recording and waits for the whole start.
    Started startRecording() {
        EXPECT_TRUE(runSync(app_->viewModel().startNewRecording(), 60000))
            << app_->status().errorMessage().value_or(QString()).toStdString();
        Started started;
        started.meeting = app_->viewModel().activePendingMeetingID().value_or(QUuid());
        if (const std::optional<PendingMeeting> row = app_->pendingMeetings().meeting(started.meeting)) {
            started.wav = row->sessionAudioURL.toLocalFile();
            started.clientID = text::uuidText(row->clientID(), text::LetterCase::Lower);
        }
        return started;
    }

    void stopRecording() {
        const auto stopping = startTask(app_->viewModel().stopRecording());
        ASSERT_TRUE(spinUntil([&] { return stopping->done(); }, 60000));
    }

    static QByteArray pcmOf(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll().mid(kHeaderSize);
    }

    std::optional<standin::StandInRoad::Recording> serviceRecording(const QString& clientID) const {
        return road_->recording(kUserID, clientID);
    }

    // The listed note of a recording, with its loaded detail, once the notes view model shows it.
    std::optional<MeetingNoteItem> listedNote(const QString& noteID) {
        MeetingNotesViewModel& notes = app_->notesViewModel();
        notes.reloadNotes();
        if (!spinUntil([&] { return !notes.isLoading(); }, 30000)) {
            return std::nullopt;
        }
        for (const MeetingNoteItem& item : notes.notes()) {
            if (item.id() == noteID || item.workspaceID == noteID) {
                return item;
            }
        }
        return std::nullopt;
    }

    QTemporaryDir root_;
    std::unique_ptr<standin::StandInService> service_;
    standin::StandInWorkspace workspace_;
    std::unique_ptr<standin::StandInRealtimeRoute> route_;
    std::unique_ptr<standin::StandInRoad> road_;
    RoadPlaces places_;
    std::shared_ptr<ManualClock> slowClock_ = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    SystemClock systemClock_;
    std::shared_ptr<CaptureTapRegistry> taps_ = std::make_shared<CaptureTapRegistry>();
    std::unique_ptr<PulseTestServer::SineMicrophone> microphone_;
    std::unique_ptr<FakeNotificationServer> notificationServer_;
    std::unique_ptr<QProcess> player_;
    std::unique_ptr<RoadApp> app_;
};

} // namespace corvel::test
