/*
 * Turns per-process input reports into per-app call starts and ends, and from these drives two
 * flows. Outside a recording, a start may present a prompt, which is withdrawn if input stays away
 * for the release debounce. During a recording, the end of the last tracked app's input leads,
 * after the same debounce, to one reminder, and an unanswered reminder ends in a signal. Both
 * flows share the map of active processes, and their timers are cancellable tasks that return to
 * this object. The owner must report recording starts, stops and preference changes through the
 * handlers, as they reset or recheck this state.
 */
#include "detection/MeetingDetectionController.h"

#include "detection/MeetingDetectionCatalog.h"
#include "detection/MeetingDetectionPromptCooldownStoring.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "detection/MeetingInputMonitoring.h"

#include "account/AccountModel.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "notices/AppPreferencesModel.h"
#include "recording/MeetingDetectionAccountPolicy.h"
#include "recording/RecordingStatusModel.h"

#include <QPointer>

#include <cmath>

namespace corvel {

namespace {

Logger log() {
    return AppLogger::lifecycle();
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

MeetingDetectionController::MeetingDetectionController(
    AppPreferencesModel& preferences, MeetingDetectionPromptModel& promptModel,
    MeetingEndedReminderModel& meetingEndedReminderModel, const RecordingStatusModel& recordingStatusModel,
    MeetingInputMonitoring& inputMonitor, const AsyncClock& clock,
    MeetingDetectionPromptCooldownStoring& cooldownStore, std::function<bool()> canOfferRecording,
    Timings timings, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
    , promptModel_(promptModel)
    , meetingEndedReminderModel_(meetingEndedReminderModel)
    , recordingStatusModel_(recordingStatusModel)
    , inputMonitor_(inputMonitor)
    , clock_(clock)
    , cooldownStore_(cooldownStore)
    , canOfferRecording_(std::move(canOfferRecording))
    , timings_(timings) {
    cooldownStore_.removeExpired(now());
    // Runs on the monitor's thread: it only posts the report to this object, in order. The
    // destructor detaches it before this object goes, and a posted call dies with the object.
    inputMonitor_.setOnProcessInputChange([this](const MeetingDetectionProcessState& state) {
        QMetaObject::invokeMethod(
            this, [this, state] { handleProcessInputChange(state); }, Qt::QueuedConnection);
    });
}

MeetingDetectionController::~MeetingDetectionController() {
    // Detached first, so that no new report is posted while the timers below are cancelled.
    inputMonitor_.setOnProcessInputChange(nullptr);
    for (auto& [id, withdrawal] : pendingPromptWithdrawals_) {
        withdrawal.task.cancel();
    }
    cancelPendingMeetingEndedChecks();
    cancelReminderAutoStop();
}

// The account is looked up at each call, so the rule follows its current state. With no account,
// or one already destroyed, nothing is held back.
std::function<bool()> MeetingDetectionController::accountOfferRule(AccountModel* account) {
    return [account = QPointer<AccountModel>(account)] {
        if (!account) {
            return true;
        }
        return MeetingDetectionAccountPolicy::offersRecording(account->recordingAuthorization(),
                                                              account->updateRequirement());
    };
}

QDateTime MeetingDetectionController::now() const {
    return clock_.now();
}

// The basis of every debounce and of the auto-stop. `then` runs only if the task was not cancelled
// and the controller still exists after the sleep, so callbacks may use `self` without checking.
TaskHandle<> MeetingDetectionController::after(double seconds,
                                               std::function<void(MeetingDetectionController&)> then) {
    return TaskHandle<>::start([clock = &clock_, seconds, self = QPointer<MeetingDetectionController>(this),
                                then = std::move(then)](CancellationToken token) -> QCoro::Task<void> {
        co_await clock->sleep(seconds, token);
        if (token.isCancelled() || !self) {
            co_return;
        }
        then(*self);
    });
}

bool MeetingDetectionController::isRecording() const {
    return recordingStatusModel_.state() == RecordingState::recording;
}

// Unlike `shouldAllowPrompts`, this looks at preferences alone, so it also serves while a
// recording runs.
bool MeetingDetectionController::isEligible(const QString& bundleID) const {
    return preferences_.meetingDetectionEnabled() &&
           preferences_.selectedMeetingDetectionAppBundleIDs().contains(bundleID);
}

// Returns a copy of the keys, which lets a caller remove entries from the map while going through
// them.
std::set<QString> MeetingDetectionController::pendingPromptWithdrawals() const {
    std::set<QString> ids;
    for (const auto& entry : pendingPromptWithdrawals_) {
        ids.insert(entry.first);
    }
    return ids;
}

std::set<QString> MeetingDetectionController::pendingMeetingEndedChecks() const {
    std::set<QString> ids;
    for (const auto& entry : pendingMeetingEndedTasks_) {
        ids.insert(entry.first);
    }
    return ids;
}

void MeetingDetectionController::start() {
    if (isStarted_) {
        return;
    }
    // Set before the monitor starts; `reconsiderActiveCalls` does nothing until then, and a second
    // start is ignored.
    isStarted_ = true;
    log().info(QStringLiteral("Meeting detection started"));
    inputMonitor_.start();
}

// An app is in a call while at least one of its processes records. If pids 10 and 11 start and
// then stop in turn, only the first start and the last stop count as changes. A repeated start, or
// a stop for an unknown pid, leaves the set as it was and triggers nothing.
void MeetingDetectionController::handleProcessInputChange(const MeetingDetectionProcessState& state) {
    const QString id = state.app.bundleID;
    std::set<qint32> pids;
    if (const auto found = activeInputPIDsByApp_.find(id); found != activeInputPIDsByApp_.end()) {
        pids = found->second;
    }
    const bool hadAnyInput = !pids.empty();
    if (state.isRunningInput) {
        pids.insert(state.pid);
    } else {
        pids.erase(state.pid);
    }
    const bool hasAnyInput = !pids.empty();
    // The map is updated before the handlers below run, because they read it to see which apps are
    // still in a call. An app without processes has no entry, so presence alone means active
    // input.
    if (hasAnyInput) {
        activeInputPIDsByApp_[id] = pids;
    } else {
        activeInputPIDsByApp_.erase(id);
    }
    log().debug(
        QStringLiteral("Meeting detection input change bundle=%1 pid=%2 runningInput=%3 hadAnyInput=%4 "
                       "hasAnyInput=%5")
            .arg(id)
            .arg(state.pid)
            .arg(flag(state.isRunningInput), flag(hadAnyInput), flag(hasAnyInput)));
    if (hadAnyInput && !hasAnyInput) {
        schedulePromptWithdrawal(state.app);
        handleInputEnded(state.app);
    } else if (!hadAnyInput && hasAnyInput) {
        // The withdrawal is settled before a prompt is considered: if the silence was long enough
        // to end the old call, this lifts the mark that would block a new prompt.
        resolvePromptWithdrawalOnResume(state.app);
        handleInputStarted(state.app);
        maybePresentPrompt(state.app);
    }
}

// Each failed test logs its own reason, and the first one decides. It is used both before
// presenting a prompt and to recheck the one on screen.
bool MeetingDetectionController::shouldAllowPrompts(const MeetingDetectionApp& app) const {
    if (!recordingStatusModel_.hasCompletedMeetingDetectionOnboarding()) {
        log().info(QStringLiteral("Meeting detection blocked because onboarding is incomplete"));
        return false;
    }
    if (!preferences_.meetingDetectionEnabled()) {
        log().info(QStringLiteral("Meeting detection blocked because feature is disabled"));
        return false;
    }
    if (isRecording()) {
        log().info(QStringLiteral("Meeting detection blocked because recording is already active"));
        return false;
    }
    if (!preferences_.selectedMeetingDetectionAppBundleIDs().contains(app.bundleID)) {
        log().info(QStringLiteral("Meeting detection blocked because app is not selected: ") + app.bundleID);
        return false;
    }
    if (!canOfferRecording_()) {
        log().info(QStringLiteral("Meeting detection blocked because the account would refuse recording"));
        return false;
    }
    return true;
}

void MeetingDetectionController::maybePresentPrompt(const MeetingDetectionApp& app) {
    const QString id = app.bundleID;
    if (!shouldAllowPrompts(app)) {
        log().info(QStringLiteral("Meeting detection suppressed for ") + id);
        return;
    }
    if (!activeInputPIDsByApp_.contains(id)) {
        log().debug(QStringLiteral("Meeting detection found no active input pids for ") + id);
        return;
    }
    if (const auto& active = promptModel_.activePrompt(); active && active->app != app) {
        // The active prompt's call has ended: its prompt gives way to this one.
        const QString activeID = active->app.bundleID;
        if (pendingPromptWithdrawals_.contains(activeID)) {
            completePromptWithdrawal(activeID, true);
        }
    }
    // Still set when the prompt is for this same app, or for another app whose call has not ended.
    if (promptModel_.activePrompt()) {
        log().info(QStringLiteral("Meeting detection skipped because another prompt is active"));
        return;
    }
    // One prompt per call: the mark outlives an answered or dismissed prompt and is lifted once a
    // withdrawal completes.
    if (promptedAppsInActiveSession_.contains(id)) {
        log().info(
            QStringLiteral("Meeting detection skipped because app already prompted in current session: ") +
            id);
        return;
    }
    // A cooldown that expires exactly now no longer blocks. Being blocked here sets no mark, so
    // the same call can still be offered later through `reconsiderActiveCalls`.
    if (const auto expiry = cooldownStore_.expiration(id); expiry && *expiry > now()) {
        log().info(QStringLiteral("Meeting detection skipped due to cooldown for ") + id);
        return;
    }
    // Marked before presenting, so a nested call made while the prompt appears finds the app
    // already prompted.
    promptedAppsInActiveSession_.insert(id);
    log().info(QStringLiteral("Meeting detection presenting prompt for ") + id);
    promptModel_.present({app, now()});
}

void MeetingDetectionController::schedulePromptWithdrawal(const MeetingDetectionApp& app) {
    const QString id = app.bundleID;
    // Depends on the mark, not on a visible prompt: even after the prompt was answered, the timer
    // must run to lift the mark for the next call. A withdrawal already waiting keeps its original
    // release time.
    if (!promptedAppsInActiveSession_.contains(id) || pendingPromptWithdrawals_.contains(id)) {
        return;
    }
    TaskHandle<> task = after(timings_.inputReleaseDebounce, [id](MeetingDetectionController& self) {
        self.completePromptWithdrawal(id, true);
    });
    pendingPromptWithdrawals_[id] = {now(), std::move(task)};
}

void MeetingDetectionController::resolvePromptWithdrawalOnResume(const MeetingDetectionApp& app) {
    const QString id = app.bundleID;
    const auto found = pendingPromptWithdrawals_.find(id);
    if (found == pendingPromptWithdrawals_.end()) {
        return;
    }
    // Milliseconds are turned into seconds to match the debounce. If that were 5 s, a gap of 3200
    // ms gives 3.2 and the prompt stays, while 5000 ms gives 5.0 and counts as an ended call.
    const double silentFor = static_cast<double>(found->second.releasedAt.msecsTo(now())) / 1000.0;
    if (silentFor >= timings_.inputReleaseDebounce) {
        // The call did end; its withdrawal merely has not run yet.
        completePromptWithdrawal(id, true);
        return;
    }
    // A brief gap belongs to the same call, so the mark stays and no second prompt appears.
    found->second.task.cancel();
    pendingPromptWithdrawals_.erase(found);
    log().info(QStringLiteral("Meeting detection prompt kept through a brief input release for ") + id);
}

// Reached from the timer, from a late resume, from another app's prompt and from clearing.
// `bundleID` is read after the entry is erased, so it must not refer to the map's own key; the
// callers pass copies.
void MeetingDetectionController::completePromptWithdrawal(const QString& bundleID, bool callEnded) {
    const auto found = pendingPromptWithdrawals_.find(bundleID);
    if (found == pendingPromptWithdrawals_.end()) {
        return;
    }
    // The handle is copied out and the entry removed before cancelling, so the timer and a direct
    // call cannot both complete the same withdrawal.
    const TaskHandle<> task = found->second.task;
    pendingPromptWithdrawals_.erase(found);
    task.cancel();
    promptedAppsInActiveSession_.erase(bundleID);
    const auto& active = promptModel_.activePrompt();
    // The screen may be empty or show another app's prompt; then lifting the mark was all there
    // was to do.
    if (!active || active->app.bundleID != bundleID) {
        return;
    }
    log().info(QStringLiteral("Meeting detection prompt withdrawn; input did not resume for ") + bundleID);
    // A call that ended by itself is passed to the model as unanswered, with the time; a prompt
    // cleared for other reasons is just removed.
    if (callEnded) {
        promptModel_.withdrawUnanswered(now());
    } else {
        promptModel_.clear();
    }
}

// Completing the waiting withdrawals also lifts the marks of apps whose input has stopped. Apps
// still in a call keep theirs and are not prompted again during it.
void MeetingDetectionController::clearActivePrompt() {
    for (const QString& id : pendingPromptWithdrawals()) {
        completePromptWithdrawal(id, false);
    }
    promptModel_.clear();
}

void MeetingDetectionController::dismissActivePrompt() {
    const auto active = promptModel_.activePrompt();
    if (!active) {
        return;
    }
    const QString id = active->app.bundleID;
    // The cooldown is in seconds and is rounded to whole milliseconds, so 1.5 becomes 1500. It is
    // stored before the prompt is cleared, so anything reacting to the clearing already finds it.
    cooldownStore_.setExpiration(now().addMSecs(std::llround(timings_.cooldown * 1000.0)), id);
    log().info(QStringLiteral("Meeting detection prompt dismissed for ") + id);
    clearActivePrompt();
}

void MeetingDetectionController::disableActivePromptApp() {
    const auto active = promptModel_.activePrompt();
    if (!active) {
        return;
    }
    // `active` is a copy, so it stays valid even if the preference change leads to the prompt
    // being cleared before this call returns.
    preferences_.setMeetingDetectionApp(active->app, false);
    log().info(QStringLiteral("Meeting detection disabled for ") + active->app.bundleID);
    clearActivePrompt();
}

// Offers a call already under way once an earlier obstacle is gone, since no new input change
// would arrive for it. The usual checks, marks and cooldowns still apply.
void MeetingDetectionController::reconsiderActiveCalls() {
    if (!isStarted_ || !canOfferRecording_()) {
        return;
    }
    // The identifiers are copied so that the loop does not depend on the map staying unchanged
    // while prompts are presented.
    std::vector<QString> ids;
    for (const auto& entry : activeInputPIDsByApp_) {
        ids.push_back(entry.first);
    }
    for (const QString& id : ids) {
        const auto app = MeetingDetectionCatalog::app(id);
        if (!app) {
            continue;
        }
        maybePresentPrompt(*app);
        // Only one prompt can be active, so the search ends as soon as one is, whether new or
        // already there.
        if (promptModel_.activePrompt()) {
            return;
        }
    }
}

void MeetingDetectionController::handlePreferencesChanged() {
    if (isRecording()) {
        // Rebuilt from current input: a deselected app stops counting towards the meeting's end,
        // and a newly selected one already in a call starts to.
        trackEligibleAppsWithInput();
        cancelPendingMeetingEndedChecks();
        const auto& reminder = meetingEndedReminderModel_.activeReminder();
        if (reminder && !isEligible(reminder->app.bundleID)) {
            log().info(
                QStringLiteral("Meeting ended reminder cleared after detection preferences changed for ") +
                reminder->app.bundleID);
            // The log line above reads `reminder` first, because it refers into the model that is
            // cleared next.
            cancelReminderAutoStop();
            meetingEndedReminderModel_.clear();
        }
    }
    const auto active = promptModel_.activePrompt();
    // Rechecks every condition, not just preferences, so a running recording or an account refusal
    // also removes the prompt.
    if (active && !shouldAllowPrompts(active->app)) {
        log().info(QStringLiteral("Meeting detection cleared active prompt after preferences changed for ") +
                   active->app.bundleID);
        clearActivePrompt();
    }
}

void MeetingDetectionController::trackEligibleAppsWithInput() {
    meetingAppsDuringRecording_.clear();
    for (const auto& entry : activeInputPIDsByApp_) {
        const auto app = MeetingDetectionCatalog::app(entry.first);
        if (app && isEligible(app->bundleID)) {
            meetingAppsDuringRecording_.insert(app->bundleID);
        }
    }
}

void MeetingDetectionController::handleRecordingStarted() {
    log().info(QStringLiteral("Meeting detection suppressed because recording started"));
    clearActivePrompt();
    // Apps already in a call are picked up here, because their input started earlier and no
    // further start will be reported. Without this their end would go unnoticed.
    trackEligibleAppsWithInput();
    hasRemindedDuringCurrentRecording_ = false;
    cancelPendingMeetingEndedChecks();
    cancelReminderAutoStop();
    meetingEndedReminderModel_.clear();
}

void MeetingDetectionController::handleRecordingStopped() {
    meetingAppsDuringRecording_.clear();
    hasRemindedDuringCurrentRecording_ = false;
    cancelPendingMeetingEndedChecks();
    cancelReminderAutoStop();
    meetingEndedReminderModel_.clear();
}

void MeetingDetectionController::clearMeetingEndedReminder() {
    // The reminded flag is left set, so clearing the reminder does not allow a second one in the
    // same recording.
    cancelPendingMeetingEndedChecks();
    cancelReminderAutoStop();
    meetingEndedReminderModel_.clear();
}

void MeetingDetectionController::cancelPendingMeetingEndedChecks() {
    // The map is emptied before any task is cancelled, so code that runs during a cancellation
    // sees no pending checks.
    auto tasks = std::move(pendingMeetingEndedTasks_);
    pendingMeetingEndedTasks_.clear();
    for (auto& [id, task] : tasks) {
        task.cancel();
    }
}

void MeetingDetectionController::cancelReminderAutoStop() {
    if (reminderAutoStopTask_) {
        const TaskHandle<> task = *reminderAutoStopTask_;
        reminderAutoStopTask_.reset();
        task.cancel();
    }
}

// Asked when input ends and again after the debounce. The app must have had input during this
// recording, and the recording must not have produced a reminder yet.
bool MeetingDetectionController::shouldConsiderMeetingEnded(const MeetingDetectionApp& app) const {
    return isRecording() && preferences_.meetingDetectionEnabled() &&
           preferences_.selectedMeetingDetectionAppBundleIDs().contains(app.bundleID) &&
           meetingAppsDuringRecording_.contains(app.bundleID) && !hasRemindedDuringCurrentRecording_;
}

// The caller's own app has already left the active map when its input ended, so a hit there means
// another tracked app is still in a call.
bool MeetingDetectionController::hasActiveTrackedMeetingInput() const {
    for (const QString& id : meetingAppsDuringRecording_) {
        if (activeInputPIDsByApp_.contains(id)) {
            return true;
        }
    }
    return false;
}

void MeetingDetectionController::handleInputStarted(const MeetingDetectionApp& app) {
    if (!isRecording() || !isEligible(app.bundleID)) {
        return;
    }
    meetingAppsDuringRecording_.insert(app.bundleID);
    // Input from any eligible app means the meeting may be going on, so the checks of all apps are
    // dropped, not just this one's. A visible reminder goes too, but the reminded flag stays set.
    cancelPendingMeetingEndedChecks();
    if (meetingEndedReminderModel_.activeReminder()) {
        log().info(QStringLiteral("Meeting ended reminder withdrawn; tracked meeting input resumed"));
        cancelReminderAutoStop();
        meetingEndedReminderModel_.clear();
    }
}

void MeetingDetectionController::handleInputEnded(const MeetingDetectionApp& app) {
    const QString id = app.bundleID;
    if (!shouldConsiderMeetingEnded(app)) {
        return;
    }
    // If Zoom stops while Chrome still has input, nothing is scheduled; when Chrome stops as well,
    // its own check begins and the reminder names Chrome.
    if (hasActiveTrackedMeetingInput()) {
        log().info(QStringLiteral("Meeting detection input ended for ") + id +
                   QStringLiteral(", but another tracked meeting app is still active"));
        return;
    }
    if (pendingMeetingEndedTasks_.contains(id)) {
        return;
    }
    log().info(QStringLiteral("Meeting detection input ended for ") + id +
               QStringLiteral("; waiting to confirm"));
    pendingMeetingEndedTasks_[id] =
        after(timings_.inputReleaseDebounce,
              [app](MeetingDetectionController& self) { self.confirmMeetingEnded(app); });
}

void MeetingDetectionController::confirmMeetingEnded(const MeetingDetectionApp& app) {
    // The entry goes first, as this check has finished; left in place, it would stop
    // `handleInputEnded` from scheduling another for the app.
    pendingMeetingEndedTasks_.erase(app.bundleID);
    // Everything is tested again, since recording, preferences and input can change during the
    // wait.
    if (!shouldConsiderMeetingEnded(app) || activeInputPIDsByApp_.contains(app.bundleID) ||
        hasActiveTrackedMeetingInput()) {
        return;
    }
    hasRemindedDuringCurrentRecording_ = true;
    log().info(QStringLiteral("Meeting detection confirmed meeting ended for ") + app.bundleID);
    const MeetingEndedReminder reminder{app, now(), timings_.reminderAutoStopDelay};
    meetingEndedReminderModel_.present(reminder);
    scheduleReminderAutoStop(reminder);
}

void MeetingDetectionController::scheduleReminderAutoStop(const MeetingEndedReminder& reminder) {
    // At most one auto-stop runs, and it belongs to the reminder just presented.
    cancelReminderAutoStop();
    reminderAutoStopTask_ = after(reminder.autoStopDelay, [reminder](MeetingDetectionController& self) {
        self.expireReminder(reminder);
    });
}

void MeetingDetectionController::expireReminder(const MeetingEndedReminder& reminder) {
    // The finishing task itself: forgotten, not cancelled.
    reminderAutoStopTask_.reset();
    // The reminder must equal the one the timer was started for; if it was cleared or replaced, or
    // the recording has stopped, the timer has no effect.
    if (meetingEndedReminderModel_.activeReminder() != reminder || !isRecording()) {
        return;
    }
    log().notice(QStringLiteral("Meeting ended reminder unanswered for %1s; stopping")
                     .arg(std::llround(reminder.autoStopDelay)));
    // This method only announces the expiry; it does not stop the recording or clear the reminder
    // itself.
    Q_EMIT unansweredMeetingEnded(reminder);
}

} // namespace corvel
