#pragma once

#include "ScriptedNuvraService.h"
#include "WavFixtures.h"
#include "app/PendingMeetingsTrackingAdapter.h"
#include "audio/WavFileWriter.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingFinalizer.h"
#include "finalization/RecordingRepairUploader.h"
#include "foundation/SerialWorker.h"
#include "notes/MeetingNotesStore.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/PendingNoteWriter.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingViewModelFixture.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace corvel::test {

inline QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The recording view model over a signed-in account on the stand-in, with the finalizer installed
// over the real pending-meetings model, note writer and window model, and the workspace cache in a
// real SQLite file that each workspace refresh synchronises from the stand-in: a note becomes known
// only after a refresh, as with the app.
class FinalizationFixture : public RecordingViewModelFixture {
protected:
    // Set in a child process that works against its parent's stand-in: its base URL and an access
    // token of the same account there.
    static constexpr char kServiceVariable[] = "CORVEL_FINALIZATION_SERVICE";
    static constexpr char kServiceTokenVariable[] = "CORVEL_FINALIZATION_SERVICE_TOKEN";

    void SetUp() override {
        RecordingViewModelFixture::SetUp();
        signIn();
        notices_.attachInbox(signedInUser());
        serviceToken_ = [this]() -> QCoro::Task<QString> {
            QString token = co_await coordinator().validAccessToken();
            co_return token;
        };
        if (qEnvironmentVariableIsSet(kServiceVariable)) {
            const QUrl base(qEnvironmentVariable(kServiceVariable));
            otherService_ = std::make_shared<LiveCorvelAPIClient>(
                APIConfiguration(base, base.adjusted(QUrl::RemovePath)), network_.get());
            serviceToken_ = [token = qEnvironmentVariable(kServiceTokenVariable)]() -> QCoro::Task<QString> {
                QString copy = token; // g++ 12 would move from a capture named in co_return
                co_return copy;
            };
        }
        WorkspaceStore::Environment environment;
        environment.clock = clock_;
        environment.defaults = userDefaults_;
        // In the work folder: a child process that is killed leaves the cache to its parent's next start.
        workspaceStore_ = std::make_unique<WorkspaceStore>(workFolder_ + QStringLiteral("/workspace.sqlite"),
                                                           std::nullopt, WorkspaceCachePolicy{}, environment);
        workspaceSync_ = std::make_unique<WorkspaceSyncEngine>(
            service(), workspaceStore_.get(), serviceToken_, [this]() -> QCoro::Task<QString> {
                const std::optional<QString> signedIn = signedInUser();
                if (!signedIn) {
                    throw APIError::notAuthenticated();
                }
                co_return *signedIn;
            });
    }

    void TearDown() override {
        // Requests still on their way (an allowance refresh, a dismissal) finish before the service
        // and the client go, so no coroutine is left waiting for an answer that never comes.
        settle([] { return false; });
        finalizer_ = nullptr;
        viewModel_.reset();
        settle([] { return false; });
        workspaceSync_.reset();
        workspaceStore_.reset();
        RecordingViewModelFixture::TearDown();
    }

    QString owner() const { return service_->data().accounts.first().userID; }
    std::optional<QString> signedInUser() {
        return model().status().user() ? std::optional<QString>(model().status().user()->id) : std::nullopt;
    }
    // The service the finalisation talks to: the stand-in of this process, or the parent's.
    std::shared_ptr<const CorvelAPIClient> service() const {
        return otherService_ ? std::shared_ptr<const CorvelAPIClient>(otherService_) : client_;
    }

    // The finalisation's look-ups bound to the stand-in and to the workspace cache; its repair upload
    // goes through `repairer_`, which a test may wrap.
    RecordingFinalizationServices services() {
        RecordingFinalizationServices services;
        services.serverNoteLookup = [this](QUuid clientID) -> QCoro::Task<std::optional<QString>> {
            if (cacheUnreadable_) {
                throw std::runtime_error("the workspace cache cannot be read");
            }
            const std::optional<QString> signedIn = signedInUser();
            if (!signedIn) {
                co_return std::nullopt;
            }
            std::optional<QString> noteID = co_await workspaceStore_->noteID(
                *signedIn, clientID.toString(QUuid::WithoutBraces).toLower());
            co_return noteID;
        };
        services.serverNoteTitleLookup = [this](QString noteID) -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> signedIn = signedInUser();
            if (!signedIn) {
                co_return std::nullopt;
            }
            const std::optional<WorkspaceCachedNote> cached =
                co_await workspaceStore_->cachedNote(*signedIn, noteID);
            std::optional<QString> title;
            if (cached) {
                title = cached->summary.title;
            }
            co_return title;
        };
        services.serverFinalizationStatusLookup =
            [this](QUuid clientID) -> QCoro::Task<APIRecordingFinalizationStatus> {
            const QString token = co_await serviceToken_();
            APIRecordingFinalizationStatus answer =
                co_await service()->recordingFinalizationStatus(clientID, token);
            co_return answer;
        };
        services.workspaceRefresher =
            RecordingFinalizer::sharedWorkspaceRefresher([this]() -> QCoro::Task<void> {
                ++refreshes_;
                co_await workspaceSync_->sync();
            });
        services.recordingRepairer = [this](ActiveRecordingMarker marker, CancellationToken cancellation) {
            return repairer_(std::move(marker), std::move(cancellation));
        };
        return services;
    }

    // The view model with the finalizer installed.
    RecordingFinalizer& makeFinalizer() {
        customizeDependencies_ = [this](RecordingViewModel::Dependencies& dependencies) {
            dependencies.pendingMeetingsModel = &tracking_;
        };
        pending_.setRecordingDismissal([this](QUuid clientID, std::optional<QString>,
                                              CancellationToken cancellation) -> QCoro::Task<void> {
            try {
                const QString token = co_await serviceToken_();
                co_await service()->dismissRecording(clientID, token, cancellation);
            } catch (...) {
                // As in the app: a dismissal the service missed is not retried.
            }
        });
        RecordingViewModel& vm = makeViewModel();
        repairer_ = [this](ActiveRecordingMarker marker,
                           CancellationToken cancellation) -> QCoro::Task<QString> {
            const RecordingRepairUploader repairing = uploader();
            QString job = co_await repairing.repair(std::move(marker), std::move(cancellation));
            co_return job;
        };
        RecordingFinalizer::Dependencies dependencies;
        dependencies.recording = &vm;
        dependencies.services = services();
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
            uploadClient_ ? uploadClient_ : service(),
            [this](QString ownerID) -> QCoro::Task<QString> {
                const auto signedIn = [this, ownerID]() {
                    return model().status().user() && model().status().user()->id == ownerID;
                };
                if (!signedIn()) {
                    throw APIError::notAuthenticated();
                }
                QString token = co_await serviceToken_();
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
    // A note of the recording made last, as the service lists it; the next workspace pull carries it.
    void addServiceNote(const QString& noteID, const QString& title = QStringLiteral("Planning")) {
        addServiceNote(noteID, clientText_, title);
    }
    void addServiceNote(const QString& noteID, const QString& clientID, const QString& title) {
        standin::StandInData& data = service_->data();
        data.notes.insert(noteID, QJsonObject{{QStringLiteral("id"), noteID},
                                              {QStringLiteral("client_id"), clientID},
                                              {QStringLiteral("title"), title}});
        data.workspaceChanges.append(
            QJsonObject{{QStringLiteral("entity"), QStringLiteral("note")},
                        {QStringLiteral("id"), noteID},
                        {QStringLiteral("deleted"), false},
                        {QStringLiteral("updated_at"), standin::StandInData::now()},
                        {QStringLiteral("fields"),
                         QJsonObject{{QStringLiteral("title"), title},
                                     {QStringLiteral("client_id"), clientID},
                                     {QStringLiteral("started_at"), standin::StandInData::now()},
                                     {QStringLiteral("duration_seconds"), 60},
                                     {QStringLiteral("has_summary"), false}}}});
        ++data.syncGeneration;
    }

    std::optional<ActiveRecordingMarker> marker(const QUuid& meetingID) const {
        for (const ActiveRecordingMarker& m : markerStore_.markers()) {
            if (m.meetingID == meetingID) {
                return m;
            }
        }
        return std::nullopt;
    }
    void rewriteMarker(const QUuid& meetingID, const std::function<void(ActiveRecordingMarker&)>& change) {
        ActiveRecordingMarker m = *marker(meetingID);
        change(m);
        markerStore_.write(m);
    }

    // `status` with the fields of `extra` added or replaced.
    static QJsonObject with(QJsonObject status, const QJsonObject& extra) {
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) {
            status.insert(it.key(), it.value());
        }
        return status;
    }

    // The one upload the stand-in holds is complete, equals the recording, and took each byte once,
    // in order.
    void expectUploadedOnceWhole() const {
        ASSERT_EQ(service_->data().uploads.size(), 1);
        const standin::StandInData::Upload upload = service_->data().uploads.first();
        EXPECT_TRUE(upload.completed);
        EXPECT_EQ(upload.received(), wavBytes_);
        qint64 next = 0;
        for (const auto& range : upload.acceptedRanges) {
            EXPECT_EQ(range.first, next) << "a byte was accepted twice or skipped";
            next = range.second + 1;
        }
        EXPECT_EQ(next, wavBytes_.size());
    }

    // The marker after a finished repair upload: the service's job, no upload owed, one attempt.
    void expectMarkerAfterOneUpload(const QUuid& meetingID) const {
        const std::optional<ActiveRecordingMarker> done = marker(meetingID);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->repairJobID, QStringLiteral("job-") + service_->data().uploads.first().recordingID);
        EXPECT_EQ(done->repairUploadIntent, std::nullopt);
        EXPECT_EQ(done->repairAttempts, 1);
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
    SerialWorker noteFiles_{QStringLiteral("finalization-notes")};
    std::shared_ptr<SerialWorker> uploadWorker_ =
        std::make_shared<SerialWorker>(QStringLiteral("finalization-upload"));
    PendingNoteWriter noteWriter_{MeetingNotesStore(*userDefaults_), noteFiles_, *userDefaults_, *clock_};
    MeetingNotesWindowModel window_{QString()};
    // The workspace cache in a real SQLite file, synchronised from the service.
    std::unique_ptr<WorkspaceStore> workspaceStore_;
    std::unique_ptr<WorkspaceSyncEngine> workspaceSync_;
    // Every note look-up fails.
    bool cacheUnreadable_ = false;
    // Synchronisations of the workspace cache, callers that joined one counted once.
    int refreshes_ = 0;
    std::function<QCoro::Task<QString>()> serviceToken_;
    std::shared_ptr<LiveCorvelAPIClient> otherService_;
    // When set, the client repair uploads go through (one with a short time-out, say).
    std::shared_ptr<const CorvelAPIClient> uploadClient_;
    RecordingFinalizer* finalizer_ = nullptr;
    RecordingFinalizationServices::RecordingRepairer repairer_;
    QString audioPath_;
    QString clientText_;
    QByteArray wavBytes_;
    RecordingSession session_;
};

} // namespace corvel::test
