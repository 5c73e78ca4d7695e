#pragma once

#include "PendingMeetingsTrackingAdapter.h"
#include "ScriptedNuvraService.h"
#include "WavFixtures.h"
#include "audio/WavFileWriter.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingFinalizer.h"
#include "finalization/RecordingRepairUploader.h"
#include "foundation/SerialWorker.h"
#include "notes/MeetingNotesStore.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/PendingNoteWriter.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingViewModelFixture.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <vector>

namespace corvel::test {

// The recording view model over a signed-in account on the stand-in, with the finalizer installed
// over the real pending-meetings model, note writer and window model. The workspace cache is a map
// from client id to note id that each workspace refresh fills from the notes the stand-in holds:
// a note becomes known only after a refresh, as with the app's cache.
class FinalizationFixture : public RecordingViewModelFixture {
protected:
    void SetUp() override {
        RecordingViewModelFixture::SetUp();
        signIn();
        notices_.attachInbox(model().status().user() ? std::optional<QString>(model().status().user()->id)
                                                     : std::nullopt);
    }

    void TearDown() override {
        // Requests still on their way (an allowance refresh, a dismissal) finish before the service
        // and the client go, so no coroutine is left waiting for an answer that never comes.
        settle([] { return false; });
        finalizer_ = nullptr;
        viewModel_.reset();
        settle([] { return false; });
        RecordingViewModelFixture::TearDown();
    }

    QString owner() const { return service_->data().accounts.first().userID; }

    // The view model with the finalizer installed and its lookups bound to the stand-in.
    RecordingFinalizer& makeFinalizer() {
        customizeDependencies_ = [this](RecordingViewModel::Dependencies& dependencies) {
            dependencies.pendingMeetingsModel = &tracking_;
            dependencies.serverNoteLookup = [this](QUuid clientID) -> QCoro::Task<std::optional<QString>> {
                ++noteLookups_;
                const QString key = clientID.toString(QUuid::WithoutBraces).toLower();
                for (const auto& row : std::as_const(cachedNotes_)) {
                    if (row.second == key) {
                        co_return row.first;
                    }
                }
                co_return std::nullopt;
            };
            dependencies.serverNoteTitleLookup =
                [this](QString noteID) -> QCoro::Task<std::optional<QString>> {
                for (const auto& row : std::as_const(cachedNotes_)) {
                    if (row.first == noteID) {
                        co_return service_->data()
                            .notes.value(noteID)
                            .value(QStringLiteral("title"))
                            .toString();
                    }
                }
                co_return std::nullopt;
            };
            dependencies.serverFinalizationStatusLookup =
                [this](QUuid clientID) -> QCoro::Task<APIRecordingFinalizationStatus> {
                const QString token = co_await coordinator().validAccessToken();
                co_return co_await client_->recordingFinalizationStatus(clientID, token);
            };
        };
        pending_.setRecordingDismissal([this](QUuid clientID, std::optional<QString>,
                                              CancellationToken cancellation) -> QCoro::Task<void> {
            try {
                const QString token = co_await coordinator().validAccessToken();
                co_await client_->dismissRecording(clientID, token, cancellation);
            } catch (...) {
                // As in the app: a dismissal the service missed is not retried.
            }
        });
        RecordingViewModel& vm = makeViewModel();
        vm.workspaceRefresher = [this]() -> QCoro::Task<void> {
            ++refreshes_;
            for (const QJsonObject& note : std::as_const(service_->data().notes)) {
                const QString id = note.value(QStringLiteral("id")).toString();
                const QString client = note.value(QStringLiteral("client_id")).toString();
                const bool known = std::any_of(cachedNotes_.cbegin(), cachedNotes_.cend(),
                                               [&id](const auto& row) { return row.first == id; });
                if (!client.isEmpty() && !known) {
                    cachedNotes_.append({id, client});
                }
            }
            co_return;
        };
        vm.recordingRepairer = [this](ActiveRecordingMarker marker) -> QCoro::Task<QString> {
            const RecordingRepairUploader repairing = uploader();
            QString job = co_await repairing.repair(std::move(marker));
            co_return job;
        };
        RecordingFinalizer::Dependencies dependencies;
        dependencies.viewModel = &vm;
        dependencies.pendingMeetingsModel = &pending_;
        dependencies.pendingNoteWriter = &noteWriter_;
        dependencies.noteFiles = &noteFiles_;
        dependencies.meetingNotesWindowModel = &window_;
        dependencies.appPreferencesModel = &preferences_;
        dependencies.clock = clock_.get();
        dependencies.userDefaults = userDefaults_.get();
        dependencies.systemNotificationController = notifications_;
        dependencies.nuvraService = &nuvra_;
        finalizer_ = new RecordingFinalizer(dependencies);
        finalizer_->install();
        // The start-up reconciliation the view model asked for runs now, before any recording.
        pump();
        return *finalizer_;
    }

    RecordingRepairUploader uploader() {
        return RecordingRepairUploader(
            client_,
            [this](QString ownerID) -> QCoro::Task<QString> {
                const auto signedIn = [this, ownerID]() {
                    return model().status().user() && model().status().user()->id == ownerID;
                };
                if (!signedIn()) {
                    throw APIError::notAuthenticated();
                }
                QString token = co_await coordinator().validAccessToken();
                if (!signedIn()) {
                    throw APIError::notAuthenticated();
                }
                co_return token;
            },
            uploadWorker_);
    }

    // A finished recording of `frames` frames in the recordings folder, its pending meeting and its
    // marker; the meeting's id.
    QUuid makeRecording(qint64 frames, const std::optional<QString>& markerOwner) {
        const QUuid clientID = QUuid::createUuid();
        audioPath_ = recordingsFolder() + QLatin1Char('/') +
                     clientID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
        {
            WavFileWriter writer(audioPath_, 24000);
            std::vector<int16_t> samples(static_cast<size_t>(frames));
            for (size_t i = 0; i < samples.size(); ++i) {
                samples[i] = static_cast<int16_t>((i * 37) % 2000);
            }
            EXPECT_EQ(writer.append(samples), 0);
            writer.close();
        }
        wavBytes_ = readFile(audioPath_);
        session_ = RecordingSession::make(clock_->now().addSecs(-600), audioPath_, AudioQuality::compact,
                                          QStringLiteral("Planning"), {QStringLiteral("Ana")});
        const QUuid meetingID = pending_.createMeeting(session_);
        ActiveRecordingMarker marker = ActiveRecordingMarker::forSession(session_, meetingID, markerOwner);
        markerStore_.write(marker);
        clientText_ = clientID.toString(QUuid::WithoutBraces).toLower();
        return meetingID;
    }

    QString notePath() const { return audioPath_.left(audioPath_.size() - 4) + QStringLiteral(".md"); }

    static QJsonObject status(const QString& state) {
        return QJsonObject{{QStringLiteral("state"), state},
                           {QStringLiteral("audio_available"), false},
                           {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T00:00:00Z")}};
    }
    QJsonObject fullyStored(const QString& state, qint64 storedBytes) const {
        QJsonObject s = status(state);
        s.insert(QStringLiteral("audio_stored"), true);
        s.insert(QStringLiteral("audio_available"), true);
        s.insert(QStringLiteral("coverage"), QStringLiteral("full"));
        s.insert(QStringLiteral("stored_bytes_format"), QStringLiteral("pcm"));
        s.insert(QStringLiteral("stored_bytes"), storedBytes);
        s.insert(QStringLiteral("accepted_bytes"), storedBytes);
        return s;
    }
    void scriptStatuses(QList<QJsonObject> statuses) {
        service_->data().statusScripts.insert(clientText_, statuses);
    }
    void addServiceNote(const QString& noteID, const QString& title = QStringLiteral("Planning")) {
        service_->data().notes.insert(noteID, QJsonObject{{QStringLiteral("id"), noteID},
                                                          {QStringLiteral("client_id"), clientText_},
                                                          {QStringLiteral("title"), title}});
    }

    LiveTranscriptionResult
    liveResult(const QString& transcript = QStringLiteral("We agreed to ship.")) const {
        LiveTranscriptionResult result;
        TranscriptionOutput output;
        output.transcript = transcript;
        output.speakerTurns = {SpeakerTurn{QStringLiteral("Ana"), transcript, 0.0, 2.0}};
        result.output = output;
        return result;
    }

    // Runs the event loop until nothing has happened for a while (requests answered, worker jobs
    // delivered), or `done` holds.
    static void settle(const std::function<bool()>& done) {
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

    // Lets the work run and moves the manual clock to each next wake-up, until `done` holds or
    // `maxSeconds` of clock time have passed.
    bool advanceUntil(const std::function<bool()>& done, double maxSeconds = 600) {
        double elapsed = 0;
        const QDeadlineTimer realTime(60000);
        while (!realTime.hasExpired()) {
            settle(done);
            if (done()) {
                return true;
            }
            const double next = clock_->nextDeadline();
            if (next < 0) {
                continue; // nothing waits on the clock: the work is still running
            }
            if (elapsed + next > maxSeconds) {
                return false;
            }
            clock_->advance(next);
            elapsed += next;
        }
        return done();
    }

    PendingMeetingsModel pending_{*clock_, *userDefaults_};
    PendingMeetingsTrackingAdapter tracking_{pending_};
    ScriptedNuvraService nuvra_;
    int noteLookups_ = 0;
    SerialWorker noteFiles_{QStringLiteral("finalization-notes")};
    std::shared_ptr<SerialWorker> uploadWorker_ =
        std::make_shared<SerialWorker>(QStringLiteral("finalization-upload"));
    PendingNoteWriter noteWriter_{MeetingNotesStore(*userDefaults_), noteFiles_, *userDefaults_, *clock_};
    MeetingNotesWindowModel window_{QString()};
    // The cached note rows, (note id, client id), in the order the refreshes cached them.
    QList<QPair<QString, QString>> cachedNotes_;
    int refreshes_ = 0;
    RecordingFinalizer* finalizer_ = nullptr;
    QString audioPath_;
    QString clientText_;
    QByteArray wavBytes_;
    RecordingSession session_;
};

} // namespace corvel::test
