#pragma once

#include "account/AccountModel.h"
#include "app/DivuzoRoredarApp.h"
#include "audio/PermissionStatusModel.h"
#include "audio/RecordingLevelsModel.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "finalization/RecordingFinalizer.h"
#include "foundation/FilePaths.h"
#include "foundation/SystemClock.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "notices/AppNoticeCenter.h"
#include "notices/SystemNotificationController.h"
#include "recording/ActiveRecordingMarkerStore.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "recording/RecordingViewModel.h"
#include "support/ManualClock.h"
#include "transcription/RecordingTranscriptModel.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace corvel::test {

// Where one run of the app keeps its files (a temporary XDG tree) and which service it talks to. A
// second start over the same places is the next launch of the app: the app's folders come from the
// XDG variables exactly as for a user, so a restart finds the recordings folder and the markers of
// the run before.
struct RoadPlaces {
    QString root;
    QUrl serviceBaseURL;
    QUrl serviceOrigin;
    // The keychain service the session is stored under: one per test, so parallel runs never meet.
    QString keychainService;

    QString dataHome() const { return root + QStringLiteral("/data"); }
    QString configHome() const { return root + QStringLiteral("/config"); }
    // Valid once the XDG variables point into the tree (`exportXDG`).
    QString appSupport() const { return FilePaths::appSupportDirectory(); }
    QString recordingsFolder() const { return FilePaths::defaultRecordingsDirectory(); }
    QString markerFolder() const { return appSupport() + QStringLiteral("/ActiveRecordings"); }
    QString workspaceDatabase() const { return appSupport() + QStringLiteral("/workspace.sqlite"); }
    QString defaultsFile() const { return configHome() + QStringLiteral("/corvel/defaults.json"); }

    // The XDG variables of the process point into the tree, and Qt's test folders are off so the
    // app's folders follow them.
    void exportXDG() const {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
        qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toUtf8());
        QDir().mkpath(configHome() + QStringLiteral("/corvel"));
    }

    // The app's places over the tree and the stand-in.
    AppPlaces appPlaces() const {
        exportXDG();
        AppPlaces places;
        places.defaultsFile = defaultsFile();
        places.appSupport = appSupport();
        places.keychainService = keychainService;
        places.infoDictionary =
            QVariantMap{{QStringLiteral("CorvelAPIBaseURL"), serviceBaseURL.toString()},
                        {QStringLiteral("CorvelWebBaseURL"), serviceOrigin.toString()},
                        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0")}};
        return places;
    }
};

// The app as the road drives it: built by the app's own start over the test's places, with a
// meeting-notes window session made by the app's own factory, as every window gets one (never opened:
// the road drives its view model itself). Audio, live transcription and the recording's own
// timing run on the system clock; the server-note watch, pending meetings and the notes' periodic
// work wait on `slowClock`, which the test moves on.
class RoadApp {
public:
    using RecorderFactory = RecordingController::RecorderFactory;

    static QCoro::Task<std::unique_ptr<RoadApp>>
    launch(RoadPlaces places, std::shared_ptr<ManualClock> slowClock, RecorderFactory recorders) {
        DivuzoRoredarApp::Inputs inputs;
        inputs.places = places.appPlaces();
        inputs.clock = std::make_shared<SystemClock>();
        inputs.waitClock = slowClock;
        inputs.makeRecorder = std::move(recorders);
        // The road's user is elsewhere while the meeting is processed, so its notices reach the
        // desktop. Asked of the platform instead, a window an earlier test of the same process showed
        // would leave the offscreen platform "active" for good.
        inputs.isApplicationActive = [] { return false; };
        std::unique_ptr<RoadApp> road(new RoadApp(places));
        // Named before it is awaited: g++ 12 destroys a temporary written inside co_await twice.
        auto starting = DivuzoRoredarApp::start(std::move(inputs));
        road->app_ = co_await std::move(starting);
        // The desktop's settings tool is not started from a test.
        road->app_->systemNotifications().setSettingsOpener([] {});
        // The window's start task: the stored session is restored.
        co_await road->account().start();
        road->session_ = road->app_->makeWindowSession();
        co_return road;
    }

    ~RoadApp() {
        session_.reset();
        app_.reset();
    }

    RoadApp(const RoadApp&) = delete;
    RoadApp& operator=(const RoadApp&) = delete;

    QCoro::Task<void> signIn(QString email, QString password) {
        co_await account().signIn(email, password);
        if (const std::optional<QString> owner = ownerID()) {
            session_->notesModel().setWorkspaceOwner(owner);
        }
    }

    std::optional<QString> ownerID() const { return app_->ownerID(); }

    DivuzoRoredarApp& app() { return *app_; }
    AccountModel& account() { return *app_->bootstrap().accountModel; }
    AppNoticeCenter& notices() { return *app_->bootstrap().appNoticeCenter; }
    RecordingViewModel& viewModel() { return app_->model(); }
    RecordingFinalizer& finalizer() { return app_->finalizer(); }
    RecordingStatusModel& status() { return *app_->bootstrap().recordingStatusModel; }
    RecordingTranscriptModel& transcript() { return *app_->bootstrap().recordingTranscriptModel; }
    RecordingLevelsModel& levels() { return *app_->bootstrap().recordingLevelsModel; }
    PermissionStatusModel& permissionStatus() { return *app_->bootstrap().permissionStatusModel; }
    RecordingTimerModel& timer() { return *app_->bootstrap().recordingTimerModel; }
    PendingMeetingsModel& pendingMeetings() { return *app_->bootstrap().pendingMeetingsModel; }
    ActiveRecordingMarkerStore& markers() { return app_->model().activeRecordingMarkerStore(); }
    MeetingNotesWindowSession& session() { return *session_; }
    MeetingNotesViewModel& notesViewModel() { return session_->notesModel(); }
    WorkspaceStore& workspaceStore() { return *app_->bootstrap().workspaceStore; }
    WorkspaceSyncEngine& syncEngine() { return *app_->bootstrap().workspaceSyncEngine; }
    SystemNotificationController& notifications() { return app_->systemNotifications(); }
    const RoadPlaces& places() const { return places_; }
    UserDefaults& defaults() { return app_->defaults(); }

private:
    explicit RoadApp(RoadPlaces places)
        : places_(std::move(places)) {}

    RoadPlaces places_;
    std::unique_ptr<DivuzoRoredarApp> app_;
    std::unique_ptr<MeetingNotesWindowSession> session_;
};

} // namespace corvel::test
