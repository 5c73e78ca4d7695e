/*
 * Passes meeting-detection calls on to a controller held by reference and keeps no detection state
 * of its own. Two of the clears skip the controller's methods and go straight to its prompt and
 * reminder models. The only state here is the connection that carries the unanswered-meeting
 * signal back to a single handler, opened by setting a handler and closed by setting another or by
 * destruction.
 */
#include "detection/MeetingDetectionControllerAdapter.h"

#include "detection/MeetingDetectionController.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"

#include <utility>

namespace corvel {

MeetingDetectionControllerAdapter::MeetingDetectionControllerAdapter(MeetingDetectionController& controller)
    : controller_(controller) {}

MeetingDetectionControllerAdapter::~MeetingDetectionControllerAdapter() {
    // The connection has no receiver object, so Qt would not end it with this adapter; the
    // controller outlives it and could still call the handler.
    QObject::disconnect(unansweredHandler_);
}

void MeetingDetectionControllerAdapter::start() {
    controller_.start();
}

void MeetingDetectionControllerAdapter::handleRecordingStarted() {
    controller_.handleRecordingStarted();
}

void MeetingDetectionControllerAdapter::handleRecordingStopped() {
    controller_.handleRecordingStopped();
}

void MeetingDetectionControllerAdapter::handlePreferencesChanged() {
    controller_.handlePreferencesChanged();
}

void MeetingDetectionControllerAdapter::reconsiderActiveCalls() {
    controller_.reconsiderActiveCalls();
}

// The list is a sorted copy without duplicates, so a caller can complete withdrawals while walking
// it.
QStringList MeetingDetectionControllerAdapter::pendingPromptWithdrawals() const {
    QStringList bundleIDs;
    for (const QString& bundleID : controller_.pendingPromptWithdrawals()) {
        bundleIDs.append(bundleID);
    }
    return bundleIDs;
}

void MeetingDetectionControllerAdapter::completePromptWithdrawal(const QString& bundleID, bool callEnded) {
    controller_.completePromptWithdrawal(bundleID, callEnded);
}

// Files no missed call: only the model's `withdrawUnanswered` does that.
void MeetingDetectionControllerAdapter::clearPrompt() {
    controller_.promptModel().clear();
}

void MeetingDetectionControllerAdapter::cancelPendingMeetingEndedChecks() {
    controller_.cancelPendingMeetingEndedChecks();
}

void MeetingDetectionControllerAdapter::cancelReminderAutoStop() {
    controller_.cancelReminderAutoStop();
}

void MeetingDetectionControllerAdapter::clearMeetingEndedReminder() {
    controller_.meetingEndedReminderModel().clear();
}

void MeetingDetectionControllerAdapter::setOnUnansweredMeetingEnded(UnansweredMeetingEndedHandler handler) {
    // Disconnecting first also makes an empty handler a plain unsubscribe; with no connection yet
    // this does nothing.
    QObject::disconnect(unansweredHandler_);
    if (!handler) {
        return;
    }
    // What the reminder waited for is its auto-stop delay: the callback comes only once that passed.
    unansweredHandler_ =
        QObject::connect(&controller_, &MeetingDetectionController::unansweredMeetingEnded,
                         [handler = std::move(handler)](const MeetingEndedReminder& reminder) {
                             handler(reminder.app, reminder.autoStopDelay);
                         });
}

} // namespace corvel
