/*
 * Builds a tray panel on demand and lets a test steer it from both sides: it changes a model and
 * reads the view, or presses a control and reads the model or counter behind it. The first panel()
 * call creates the controller, the updater and the view around models that share one clock, one
 * settings store and one status. Whatever the panel has to find at its creation, such as a seeded
 * pending-meetings model, must therefore be in place before that call. TearDown takes the objects
 * apart from the view inwards.
 */
#pragma once

#include "../FakeUpdaterBackend.h"
#include "../RecordingURLOpener.h"
#include "recording/RecordingViewModelFixture.h"

#include "detection/MeetingDetectionController.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "detection/UserDefaultsMeetingDetectionPromptCooldownStore.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/AppLanguage.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notices/AppUpdater.h"
#include "platform/DesktopReduceMotion.h"
#include "ui/menubar/MenuContentView.h"

#include "../../detection/ScriptedInputMonitor.h"

#include <QDBusConnection>

#include <memory>

namespace corvel::test {

// The tray panel over real models: the account on the stand-in, the recording view model with the
// scripted recorder, the status, notice centre, prompt and reminder models, the concrete detection
// controller, the updater on a fake framework, a manual clock; the shell's actions are counted.
class TrayPanelFixture : public RecordingViewModelFixture {
protected:
    void SetUp() override {
        RecordingViewModelFixture::SetUp();
        // The tests compare the panel's texts with English literals, so the language is fixed
        // before a view exists.
        chooseAppLanguage(AppLanguage::English);
    }

    void TearDown() override {
        // The view holds plain pointers to the three objects below, so it goes first. The base
        // comes last because they were built on its clock, settings and view model.
        panel_.reset();
        pendingMeetingsModel_.reset();
        controller_.reset();
        updater_.reset();
        RecordingViewModelFixture::TearDown();
    }

    // Later calls return the same view, so a reference taken once stays valid until TearDown.
    MenuContentView& panel() {
        if (!panel_) {
            if (!viewModel_) {
                makeViewModel();
            }
            controller_ = std::make_unique<MeetingDetectionController>(
                preferences_, prompts_, reminders_, status_, monitor_, *clock_, cooldowns_,
                [] { return true; }, MeetingDetectionController::Timings{});
            AppUpdater::Environment environment;
            environment.infoDictionary = QVariantMap{
                {QStringLiteral("CorvelUpdateFeedURL"), QStringLiteral("https://updates.example/feed")},
                {QStringLiteral("CorvelUpdatePublicKey"), QStringLiteral("a2V5")}};
            environment.clock = clock_.get();
            environment.makeBackend = [this](SoftwareUpdaterDelegate&, SoftwareUpdaterUserDriverDelegate&) {
                auto backend = std::make_unique<FakeUpdaterBackend>();
                // The updater takes ownership of the backend; this pointer only observes it. It
                // stays null until the updater calls the factory and must not be used after
                // updater_ is reset.
                updaterBackend_ = backend.get();
                return backend;
            };
            // The first argument is a question, not a snapshot: it reads the status each time the
            // updater calls it.
            updater_ =
                std::make_unique<AppUpdater>([this] { return status_.state() == RecordingState::recording; },
                                             true, 1.0, std::nullopt, std::move(environment));
            MenuContentModels models;
            models.noticeCenter = &notices_;
            models.status = &status_;
            models.levels = &levels_;
            models.timer = &timer_;
            models.sourceMutes = &mute_;
            models.permissions = &permissionStatus_;
            models.meetingDetectionPrompt = &prompts_;
            models.meetingEndedReminder = &reminders_;
            models.account = &model();
            models.coordinator = viewModel_.get();
            models.windowModel = &windowModel_;
            if (!pendingMeetingsModel_) {
                pendingMeetingsModel_ = std::make_unique<PendingMeetingsModel>(*clock_, *userDefaults_);
            }
            // From here on the view points at this model, so a test must not replace it once the
            // panel exists.
            models.pendingMeetings = pendingMeetingsModel_.get();
            models.transcript = &transcript_;
            models.permissionManager = &permissionManager_;
            models.detection = controller_.get();
            models.updater = updater_.get();
            models.defaults = userDefaults_.get();
            models.clock = clock_.get();
            models.urlOpener = &opener_;
            models.motion = &motion_;
            MenuContentActions actions;
            // The actions only touch fields of the fixture, so a test can tell whether a request
            // reached the shell, and before or after which turn of the event loop.
            actions.openMeetingNotesWindow = [this] { ++windowOpenings_; };
            actions.quit = [this] { ++quits_; };
            actions.systemSettingsAvailable = [this] { return settingsToolAvailable_; };
            actions.openSoundSettings = [this] { ++soundSettingsOpened_; };
            panel_ = std::make_unique<MenuContentView>(models, std::move(actions));
        }
        return *panel_;
    }

    // The app id stays the same whatever the name: prompt("Slack") still carries the id
    // us.zoom.xos.
    static MeetingDetectionPrompt prompt(const QString& name = QStringLiteral("Zoom"),
                                         MeetingDetectionAppKind kind = MeetingDetectionAppKind::meeting) {
        return MeetingDetectionPrompt{MeetingDetectionApp{QStringLiteral("us.zoom.xos"), name, kind},
                                      QDateTime::currentDateTimeUtc()};
    }

    // Runs the turns of the event loop that deferred work waits for.
    static void settle() {
        // One turn may not be enough, since an event handled in it can post another. Four leave
        // room for such a chain.
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // These initialisers run at construction, before SetUp, and already use the base's notice
    // centre and settings.
    MeetingDetectionPromptModel prompts_{notices_, *userDefaults_};
    MeetingEndedReminderModel reminders_{notices_, *userDefaults_};
    MeetingNotesWindowModel windowModel_{QStringLiteral("/tmp")};
    // Made with the panel unless a test made one first.
    std::unique_ptr<PendingMeetingsModel> pendingMeetingsModel_;
    UserDefaultsMeetingDetectionPromptCooldownStore cooldowns_{*userDefaults_};
    ScriptedInputMonitor monitor_;
    DesktopReduceMotion motion_{QDBusConnection::sessionBus()};
    RecordingURLOpener opener_;
    FakeUpdaterBackend* updaterBackend_ = nullptr;
    // These are declared after the models they use, so destruction in reverse order also removes
    // them before those models.
    std::unique_ptr<MeetingDetectionController> controller_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<MenuContentView> panel_;
    int windowOpenings_ = 0;
    int quits_ = 0;
    int soundSettingsOpened_ = 0;
    bool settingsToolAvailable_ = true;
};

} // namespace corvel::test
