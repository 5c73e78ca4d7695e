#pragma once

#include "account/MemorySessionStore.h"
#include "meetingnotes/MeetingNotesViewModelFixture.h"

#include "account/AccountModel.h"
#include "account/LastUsedSignInMethodStore.h"
#include "account/SessionCoordinator.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "notes/NotePlaybackEngine.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/RecordingsFolderState.h"
#include "recording/RecordingStatusModel.h"
#include "support/FakeNotePlaybackEngine.h"
#include "support/StandInSignIn.h"
#include "support/TaskOutcome.h"
#include "ui/window/MeetingNotesView.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"

#include <QMap>

#include <memory>

namespace corvel::test {

// A notes window over real parts: the notes folder and workspace cache of the meeting-notes fixture,
// the account on the stand-in (a stored session restored when the window opens), the status,
// pending-meeting and preference models, a manual clock and the fake playback engine.
class WindowShellFixture : public MeetingNotesViewModelFixture {
protected:
    void SetUp() override {
        MeetingNotesViewModelFixture::SetUp();
        sessions_ = std::make_shared<MemorySessionStore>();
        RecordingStatusModel::StartValues start;
        start.hasCompletedOnboarding = true;
        status_ = std::make_unique<RecordingStatusModel>(notices_, *defaults_, *clock_, start);
        pending_ = std::make_unique<PendingMeetingsModel>(*clock_, *defaults_);
        preferences_ = std::make_unique<AppPreferencesModel>(
            *defaults_, QList<MeetingDetectionAppDefinition>{}, RecordingsFolderState{});
    }

    void TearDown() override {
        view_.reset();
        account_.reset();
        spinUntil([] { return false; }, 20);
        MeetingNotesViewModelFixture::TearDown();
    }

    // A session of the demo account, restored by the account when the window starts it.
    void seedSignedInSession() {
        const StandInSignIn signIn = signInDemoAccount(*service_);
        sessions_->session = signIn.stored(clock_->now().addSecs(3600), sessions_->loadOrCreateDeviceID());
    }

    AccountModel& account() {
        if (!account_) {
            coordinator_ = std::make_shared<SessionCoordinator>(client_, sessions_, clock_);
            LastUsedSignInMethodStore methods(
                [this](const QString& key) -> std::optional<QString> {
                    return methodDefaults_.contains(key) ? std::optional(methodDefaults_.value(key))
                                                         : std::nullopt;
                },
                [this](const QString& key, const QString& value) { methodDefaults_.insert(key, value); });
            AccountModel::Environment environment;
            environment.authEmailLanguage = [] { return QStringLiteral("en"); };
            environment.clock = clock_;
            environment.serviceBaseURL = service_->baseURL();
            environment.defaults = defaults_;
            account_ = std::make_unique<AccountModel>(coordinator_, nullptr, &notices_, methods, environment);
        }
        return *account_;
    }

    MeetingNotesWindowEnvironment environment(bool withWorkspace = true) {
        MeetingNotesWindowEnvironment env;
        env.windowModel = windowModel_.get();
        env.pendingMeetings = pending_.get();
        env.account = &account();
        env.recordingStatus = status_.get();
        env.preferences = preferences_.get();
        env.noticeCenter = &notices_;
        env.noteFileWorker = &noteFiles_;
        env.defaults = defaults_.get();
        env.clock = clock_.get();
        if (withWorkspace) {
            env.workspaceStore = &store();
            env.workspaceSyncEngine = &engine();
            env.workspaceNotesRepository = &repository();
        }
        env.summaryService = SummaryService{client_, tokenProvider(), []() -> QCoro::Task<APIQualityTier> {
                                                co_return APIQualityTier::balanced;
                                            }};
        const QString skills = path(QStringLiteral("support/nuvra-skills.json"));
        env.skillStoreLocation = [skills] { return skills; };
        // Ten minutes of audio in every file and stream.
        const auto engines = [] {
            auto engine = std::make_unique<FakeNotePlaybackEngine>();
            engine->length = 600;
            return engine;
        };
        env.localPlaybackEngines = engines;
        env.streamPlaybackEngines = engines;
        return env;
    }

    // Builds and shows the window at a given size; it opens (restores the session, starts its tasks).
    MeetingNotesView& openView(bool withWorkspace = true, QSize size = QSize(1200, 760)) {
        const MeetingNotesWindowEnvironment env = environment(withWorkspace);
        view_ = std::make_unique<MeetingNotesView>(
            std::make_unique<MeetingNotesWindowSession>(env.sessionServices()), env);
        view_->resize(size);
        view_->show();
        return *view_;
    }

    // Signed in, and the account's start that the window began has ended: the restored session shows
    // as signed in before its refreshes are answered, and a request still in flight when the test
    // program ends would be reported as a leak.
    bool waitForSignedIn() {
        if (!spinUntil(
                [this] { return account().status().kind() == AccountModel::Status::Kind::signedIn; })) {
            return false;
        }
        const auto started = startTask(account().start());
        return spinUntil([&started] { return started->done(); });
    }

    AppNoticeCenter notices_;
    std::shared_ptr<MemorySessionStore> sessions_;
    std::shared_ptr<SessionCoordinator> coordinator_;
    QMap<QString, QString> methodDefaults_;
    std::unique_ptr<AccountModel> account_;
    std::unique_ptr<RecordingStatusModel> status_;
    std::unique_ptr<PendingMeetingsModel> pending_;
    std::unique_ptr<AppPreferencesModel> preferences_;
    std::unique_ptr<MeetingNotesView> view_;
};

} // namespace corvel::test
