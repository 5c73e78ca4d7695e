/*
 * Sends the application's notifications through the notification center and routes clicks back as
 * actions. start() installs this object as the center's delegate, so it has to run before
 * responses can arrive. The deliver methods first await canDeliver(), which also updates the
 * stored authorization state, and then hand their content to add(). Clicks enter through
 * didReceive() and go to the action handler, or wait in pendingAction_ until there is one. The
 * controller may be destroyed while a coroutine waits, so coroutines that use members afterwards
 * check a QPointer first.
 */
#include "notices/SystemNotificationController.h"

#include "foundation/AppLogger.h"
#include "foundation/Text.h"
#include "notices/LocalizedText.h"

#include "platform/DesktopSettingsOpener.h"

#include <QPointer>

#include <utility>

namespace corvel {

namespace {

// SystemNotificationAction::resolve() compares against the same texts as literals, so a category
// it handles must be renamed in both places, or a click on its notification resolves to nothing.
const QString kMeetingDetectedCategory = QStringLiteral("corvel.meeting-detected");
const QString kMeetingEndedCategory = QStringLiteral("corvel.meeting-ended");
const QString kQuotaWarningCategory = QStringLiteral("corvel.quota-warning");
const QString kRecordingStoppedCategory = QStringLiteral("corvel.recording-stopped");
// Buttons belong to a category, not to a single notification, so a stopped recording that can be
// restarted needs a category of its own.
const QString kRecordingStoppedRestartableCategory = QStringLiteral("corvel.recording-stopped.restartable");
const QString kNoteReadyCategory = QStringLiteral("corvel.note-ready");
const QString kSignedOutCategory = QStringLiteral("corvel.signed-out");
const QString kAllowanceRestoredCategory = QStringLiteral("corvel.allowance-restored");

NotificationContent content(QString title, QString body, QString category, QString thread,
                            QVariantMap userInfo = {}) {
    NotificationContent result;
    result.title = std::move(title);
    result.body = std::move(body);
    result.categoryIdentifier = std::move(category);
    result.threadIdentifier = std::move(thread);
    result.playsDefaultSound = true;
    result.userInfo = std::move(userInfo);
    return result;
}

std::optional<QString> userInfoString(const QVariantMap& userInfo, const QString& key) {
    const auto found = userInfo.constFind(key);
    // toString() would turn a number into text, so the type is tested first and a value of another
    // type counts as absent.
    if (found == userInfo.constEnd() || found->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return found->toString();
}

SystemNotificationAuthorizationState mapped(NotificationAuthorization authorization) {
    switch (authorization) {
    case NotificationAuthorization::notDetermined:
        return SystemNotificationAuthorizationState::notDetermined;
    case NotificationAuthorization::authorized:
        return SystemNotificationAuthorizationState::authorized;
    case NotificationAuthorization::denied:
        return SystemNotificationAuthorizationState::denied;
    }
    // Reached only by a value outside the enumerators, which is treated as no permission.
    return SystemNotificationAuthorizationState::denied;
}

} // namespace

SystemNotificationController::SystemNotificationController(FreedesktopNotificationCenter& center,
                                                           const UserDefaults& defaults,
                                                           QStringList meetingAppBundleIDs, QObject* parent)
    : QObject(parent)
    , center_(center)
    , defaults_(defaults)
    , meetingAppBundleIDs_(std::move(meetingAppBundleIDs))
    , settingsOpener_(&DesktopSettingsOpener::openNotificationSettings) {}

SystemNotificationController::~SystemNotificationController() {
    // Clears the center's pointer to this object before it dangles, but leaves a delegate that has
    // been installed in its place.
    if (center_.delegate() == this) {
        center_.setDelegate(nullptr);
    }
}

// Holds all the categories defined above. A new one has to be added here as well, or
// shouldPresentWhileActive() will answer true for it.
const QSet<QString>& SystemNotificationController::inAppSurfaceCategories() {
    static const QSet<QString> categories{
        kMeetingDetectedCategory,
        kMeetingEndedCategory,
        kQuotaWarningCategory,
        kRecordingStoppedCategory,
        kRecordingStoppedRestartableCategory,
        kNoteReadyCategory,
        kSignedOutCategory,
        kAllowanceRestoredCategory,
    };
    return categories;
}

QList<NotificationCategory> SystemNotificationController::makeCategories(const UserDefaults& defaults) {
    // Titles are translated while the list is built, so the buttons keep the language of that
    // moment until the categories are made and set again.
    const auto action = [&defaults](const char* identifier, const char* titleKey, bool destructive = false) {
        return NotificationAction{QString::fromLatin1(identifier),
                                  localizedText(defaults, QString::fromLatin1(titleKey)), destructive};
    };
    return {
        {kMeetingDetectedCategory,
         {action("corvel.start-recording", "meeting_detection_prompt_start"),
          action("corvel.not-now", "meeting_detection_prompt_not_now")}},
        {kMeetingEndedCategory,
         {action("corvel.stop-recording", "meeting_ended_reminder_stop", true),
          action("corvel.keep-recording", "meeting_ended_reminder_keep")}},
        {kQuotaWarningCategory, {}},
        {kRecordingStoppedCategory, {}},
        {kRecordingStoppedRestartableCategory,
         {action("corvel.start-new-recording", "recording_stopped_start_new")}},
        {kNoteReadyCategory, {}},
        {kSignedOutCategory, {}},
        {kAllowanceRestoredCategory, {}},
    };
}

void SystemNotificationController::setMissedMeetingAlert(const std::optional<MissedMeetingAlert>& alert) {
    // The comparison includes the detection time, so a second meeting in the same application
    // replaces the alert and is announced again.
    if (alert == missedMeetingAlert_) {
        return;
    }
    missedMeetingAlert_ = alert;
    Q_EMIT missedMeetingAlertChanged();
}

void SystemNotificationController::setAuthorizationState(SystemNotificationAuthorizationState state) {
    if (state != authorizationState_) {
        // Stored before the signal goes out, so a directly connected slot already reads the new
        // state.
        authorizationState_ = state;
        Q_EMIT authorizationStateChanged();
    }
    // Runs even when the state has not changed, so each confirmed authorization clears a leftover
    // alert or refusal.
    if (state == SystemNotificationAuthorizationState::authorized) {
        setMissedMeetingAlert(std::nullopt);
        setRequestRefused(false);
    }
}

void SystemNotificationController::setRequestRefused(bool refused) {
    if (refused != requestRefused_) {
        requestRefused_ = refused;
        Q_EMIT requestRefusedChanged();
    }
}

void SystemNotificationController::setOnAction(ActionHandler handler) {
    onAction_ = std::move(handler);
    if (onAction_ && pendingAction_) {
        const SystemNotificationAction action = *pendingAction_;
        // Cleared before the handler runs, so a handler that calls setOnAction() itself does not
        // receive the same action twice.
        pendingAction_.reset();
        onAction_(action);
    }
}

// An empty function turns openSystemNotificationSettings() into a call without effect.
void SystemNotificationController::setSettingsOpener(std::function<void()> opener) {
    settingsOpener_ = std::move(opener);
}

void SystemNotificationController::start() {
    if (hasStarted_) {
        return;
    }
    hasStarted_ = true;
    center_.setDelegate(this);
    center_.setCategories(makeCategories(defaults_));
    center_.setDefaultActionTitle(localizedText(defaults_, QStringLiteral("notification_action_open")));
    refreshAuthorizationStatus();
}

void SystemNotificationController::refreshAuthorizationStatus() {
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // Task object.
    refreshTask();
}

QCoro::Task<> SystemNotificationController::refreshTask() {
    QPointer<SystemNotificationController> self(this);
    // Numbers the checks so that a late answer cannot overwrite a newer one: if check 5 starts
    // while check 4 waits, the answer to 4 no longer matches the counter and is discarded.
    // canDeliver() draws from the same counter.
    const quint64 check = ++authorizationCheck_;
    const NotificationAuthorization authorization = co_await center_.authorizationStatus();
    if (SystemNotificationController* const controller = self.data();
        controller != nullptr && controller->authorizationCheck_ == check) {
        controller->setAuthorizationState(mapped(authorization));
    }
}

void SystemNotificationController::requestAuthorization() {
    requestAuthorizationTask();
}

QCoro::Task<> SystemNotificationController::requestAuthorizationTask() {
    // A freedesktop server shows whatever it is sent: asking means having the
    // bus start the installed server, then finding out whether one is there.
    QPointer<SystemNotificationController> self(this);
    const bool started = co_await center_.startServer();
    if (!self) {
        co_return;
    }
    if (!started) {
        AppLogger::lifecycle().error(QStringLiteral("System notification authorization request failed"));
    }
    // Runs after a failed start too, because the status decides below whether the failure counts
    // as a refusal.
    co_await self->refreshTask();
    // The views show a refusal as they show a denied permission: nothing is left for "Turn on" to do.
    if (SystemNotificationController* const controller = self.data();
        controller != nullptr && !started &&
        controller->authorizationState_ != SystemNotificationAuthorizationState::authorized) {
        controller->setRequestRefused(true);
    }
}

// Answers from its own check even when a newer one has begun; only the stored state is left to the
// newer check. A controller destroyed during the wait gives false.
QCoro::Task<bool> SystemNotificationController::canDeliver() {
    QPointer<SystemNotificationController> self(this);
    const quint64 check = ++authorizationCheck_;
    const NotificationAuthorization authorization = co_await center_.authorizationStatus();
    SystemNotificationController* const controller = self.data();
    if (controller == nullptr) {
        co_return false;
    }
    if (controller->authorizationCheck_ == check) {
        controller->setAuthorizationState(mapped(authorization));
    }
    co_return authorization == NotificationAuthorization::authorized;
}

// The parameters are taken by value because a coroutine can outlive the caller's objects. No
// member is used after the wait, so no QPointer is needed here.
QCoro::Task<bool> SystemNotificationController::add(NotificationContent content, QString identifier) {
    // Held while the application is active counts as accepted: the application shows it itself.
    const NotificationDelivery delivery = co_await center_.add(std::move(identifier), std::move(content));
    if (delivery == NotificationDelivery::refused) {
        AppLogger::lifecycle().error(QStringLiteral("System notification delivery failed"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SystemNotificationController::deliverMeetingDetected(MeetingDetectionPrompt prompt) {
    QPointer<SystemNotificationController> self(this);
    const bool allowed = co_await canDeliver();
    if (!self) {
        co_return false;
    }
    if (!allowed) {
        // Only this delivery leaves a trace when notifications are not allowed: the alert lets the
        // application show the missed meeting later. It is cleared once authorization is
        // confirmed.
        setMissedMeetingAlert(MissedMeetingAlert{prompt.app.displayName, prompt.detectedAt});
        co_return false;
    }
    NotificationContent body = content(
        localizedText(defaults_, QStringLiteral("meeting_detection_prompt_title")),
        prompt.subtitle(defaults_), kMeetingDetectedCategory, QStringLiteral("corvel.meeting-detection"),
        {{QStringLiteral("bundleID"), prompt.app.bundleID}});
    // removeMeetingDetectedNotifications() rebuilds this identifier from the same prefix and the
    // bundle ID, so the two must change together.
    co_return co_await add(std::move(body), QStringLiteral("corvel.meeting-detected.") + prompt.app.bundleID);
}

QCoro::Task<bool> SystemNotificationController::deliverMeetingEnded(QString title, QString message) {
    QPointer<SystemNotificationController> self(this);
    const bool allowed = co_await canDeliver();
    if (!self || !allowed) {
        co_return false;
    }
    // One fixed text serves as category, thread and identifier, so a caller can remove this
    // notification without having kept anything from its delivery.
    co_return co_await add(
        content(std::move(title), std::move(message), kMeetingEndedCategory, kMeetingEndedCategory),
        kMeetingEndedCategory);
}

QCoro::Task<bool> SystemNotificationController::deliverQuotaWarning(QUuid sessionID, qint64 thresholdSeconds,
                                                                    QString title, QString detail) {
    QPointer<SystemNotificationController> self(this);
    const bool allowed = co_await canDeliver();
    if (!self || !allowed) {
        co_return false;
    }
    co_return co_await add(
        content(std::move(title), std::move(detail), kQuotaWarningCategory, kQuotaWarningCategory),
        quotaWarningIdentifier(sessionID, thresholdSeconds));
}

QCoro::Task<bool>
SystemNotificationController::deliverAllowanceRestored(QString title, QString message,
                                                       std::function<bool()> isCurrentOwner) {
    QPointer<SystemNotificationController> self(this);
    const bool allowed = co_await canDeliver();
    // The owner is asked about after the wait, since the account may have changed in the meantime.
    // A missing function counts as a no and is tested first, because calling an empty
    // std::function throws.
    if (!self || !allowed || !isCurrentOwner || !isCurrentOwner()) {
        co_return false;
    }
    // Uses the thread of the quota warnings, so both kinds carry the same thread identifier, while
    // category and identifier are its own.
    co_return co_await add(
        content(std::move(title), std::move(message), kAllowanceRestoredCategory, kQuotaWarningCategory),
        kAllowanceRestoredCategory);
}

// Both variants share one thread; only the category differs, and with it the restart button.
NotificationContent SystemNotificationController::recordingStoppedContent(const QString& stopMessage,
                                                                          bool restartable) const {
    return content(localizedText(defaults_, QStringLiteral("recording_stopped_title")), stopMessage,
                   restartable ? kRecordingStoppedRestartableCategory : kRecordingStoppedCategory,
                   kRecordingStoppedCategory);
}

NotificationContent
SystemNotificationController::noteReadyContent(const QString& noteID, const QString& ownerID,
                                               const std::optional<QString>& title) const {
    QString body = localizedText(defaults_, QStringLiteral("notification_note_ready_body"));
    // A missing or blank title adds no second line to the body.
    if (const auto trimmed = text::trimmedNonEmpty(title)) {
        body += QLatin1Char('\n') + *trimmed;
    }
    return content(localizedText(defaults_, QStringLiteral("notification_note_ready_title")), body,
                   kNoteReadyCategory, kNoteReadyCategory,
                   {{QStringLiteral("noteID"), noteID}, {QStringLiteral("ownerID"), ownerID}});
}

NotificationContent
SystemNotificationController::signedOutContent(const std::optional<QString>& reason) const {
    // A missing or blank reason is replaced by the general text, so the body is not left empty.
    const QString body = text::trimmedNonEmpty(reason).value_or(
        localizedText(defaults_, QStringLiteral("notification_signed_out_body")));
    return content(localizedText(defaults_, QStringLiteral("notification_signed_out_title")), body,
                   kSignedOutCategory, QStringLiteral("corvel.account"));
}

// Session and threshold both go into the identifier, so the warnings at 600 and at 300 seconds of
// one session have different ones, and a caller can rebuild either to remove it.
QString SystemNotificationController::quotaWarningIdentifier(const QUuid& sessionID,
                                                             qint64 thresholdSeconds) {
    return QStringLiteral("corvel.quota-warning.") + text::uuidText(sessionID) + QLatin1Char('.') +
           QString::number(thresholdSeconds);
}

void SystemNotificationController::removeNotification(const QString& identifier) {
    center_.remove({identifier});
}

void SystemNotificationController::removeMeetingDetectedNotifications() {
    QStringList identifiers;
    for (const QString& bundleID : std::as_const(meetingAppBundleIDs_)) {
        identifiers << QStringLiteral("corvel.meeting-detected.") + bundleID;
    }
    center_.remove(identifiers);
}

void SystemNotificationController::openSystemNotificationSettings() {
    if (settingsOpener_) {
        settingsOpener_();
    }
}

bool SystemNotificationController::shouldPresentWhileActive(const NotificationContent& content) {
    return !inAppSurfaceCategories().contains(content.categoryIdentifier);
}

void SystemNotificationController::didReceive(const NotificationResponse& response) {
    // The center delivers responses here once start() has run. The payload is passed on for any
    // category, and resolve() uses it only for a note that is ready.
    const auto action = SystemNotificationAction::resolve(
        response.actionIdentifier, response.content.categoryIdentifier,
        userInfoString(response.content.userInfo, QStringLiteral("noteID")),
        userInfoString(response.content.userInfo, QStringLiteral("ownerID")));
    if (!action) {
        return;
    }
    if (onAction_) {
        onAction_(*action);
    } else {
        // Holds one action only: a second click before a handler is set replaces the first.
        pendingAction_ = *action;
    }
}

} // namespace corvel
