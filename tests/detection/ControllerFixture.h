#pragma once

#include "ScriptedInputMonitor.h"

#include "detection/MeetingDetectionCatalog.h"
#include "detection/MeetingDetectionController.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "detection/UserDefaultsMeetingDetectionPromptCooldownStore.h"

#include "foundation/UserDefaults.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "recording/RecordingStatusModel.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/SharedTelemetryOverride.h"
#include "support/TempDirFixture.h"

#include <QCoreApplication>

#include <memory>

namespace corvel::test {

inline MeetingDetectionApp catalogueApp(const char* bundleID) {
    return MeetingDetectionCatalog::app(QString::fromLatin1(bundleID)).value();
}

// The controller with the real prompt and reminder models, notice centre, preferences, recording
// status and cooldown store (user defaults in a temporary folder), a manual clock and the scripted
// monitor. Everything starts as after onboarding: detection on, every app selected.
class ControllerFixture : public TempDirFixture {
protected:
    void SetUp() override {
        TempDirFixture::SetUp();
        build();
    }

    void build() {
        // A fresh file per build: a rebuilt fixture starts from the defaults again.
        defaults = std::make_unique<UserDefaults>(path(QStringLiteral("defaults-%1.json").arg(++builds_)));
        center = std::make_unique<AppNoticeCenter>([this] { return clock.now(); });
        preferences = std::make_unique<AppPreferencesModel>(*defaults, MeetingDetectionCatalog::definitions(),
                                                            RecordingsFolderState{});
        RecordingStatusModel::StartValues start;
        start.hasCompletedOnboarding = true;
        status = std::make_unique<RecordingStatusModel>(*center, *defaults, clock, start);
        prompts = std::make_unique<MeetingDetectionPromptModel>(*center, *defaults);
        reminders = std::make_unique<MeetingEndedReminderModel>(*center, *defaults);
        cooldowns = std::make_unique<UserDefaultsMeetingDetectionPromptCooldownStore>(*defaults);
        makeController();
    }

    void TearDown() override {
        destroyAll();
        TempDirFixture::TearDown();
    }

    // In the reverse order of construction: each object outlives those that hold it.
    void destroyAll() {
        controller.reset();
        cooldowns.reset();
        reminders.reset();
        prompts.reset();
        status.reset();
        preferences.reset();
        center.reset();
        defaults.reset();
        unanswered.clear();
        canOffer = true;
    }

    void makeController() {
        controller = std::make_unique<MeetingDetectionController>(
            *preferences, *prompts, *reminders, *status, inputSource(), clock, *cooldowns,
            [this] { return canOffer; }, MeetingDetectionController::Timings{});
        QObject::connect(controller.get(), &MeetingDetectionController::unansweredMeetingEnded,
                         [this](const MeetingEndedReminder& reminder) { unanswered.push_back(reminder); });
        controller->start();
    }

    // The monitor the controller listens to: the scripted one unless a test brings the real one.
    virtual MeetingInputMonitoring& inputSource() { return monitor; }

    // One report from the monitor, delivered to the controller as the main loop would.
    void input(const char* bundleID, qint32 pid, bool running) {
        monitor.report({catalogueApp(bundleID), pid, running});
        QCoreApplication::sendPostedEvents();
    }

    void beginRecording() {
        status->setState(RecordingState::recording);
        controller->handleRecordingStarted();
    }
    void endRecording() {
        status->setState(RecordingState::idle);
        controller->handleRecordingStopped();
    }
    void select(const char* bundleID, bool selected) {
        preferences->setMeetingDetectionApp(catalogueApp(bundleID), selected);
        controller->handlePreferencesChanged();
    }
    void setDetectionEnabled(bool enabled) {
        preferences->setMeetingDetectionEnabled(enabled);
        controller->handlePreferencesChanged();
    }

    QString promptedApp() const {
        return prompts->activePrompt() ? prompts->activePrompt()->app.bundleID : QString();
    }
    QString remindedApp() const {
        return reminders->activeReminder() ? reminders->activeReminder()->app.bundleID : QString();
    }

    SharedTelemetryOverride telemetry;
    ManualClock clock;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppNoticeCenter> center;
    std::unique_ptr<AppPreferencesModel> preferences;
    std::unique_ptr<RecordingStatusModel> status;
    std::unique_ptr<MeetingDetectionPromptModel> prompts;
    std::unique_ptr<MeetingEndedReminderModel> reminders;
    std::unique_ptr<UserDefaultsMeetingDetectionPromptCooldownStore> cooldowns;
    ScriptedInputMonitor monitor;
    bool canOffer = true;
    std::unique_ptr<MeetingDetectionController> controller;
    std::vector<MeetingEndedReminder> unanswered;

private:
    int builds_ = 0;
};

} // namespace corvel::test
