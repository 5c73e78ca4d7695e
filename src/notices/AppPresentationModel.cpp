/*
 * Queues the welcome window once, until the queued flag is reset through its setter. The window is
 * stored before the signal goes out, so that listeners can read it.
 */
#include "notices/AppPresentationModel.h"

namespace corvel {

AppPresentationModel::AppPresentationModel(QObject* parent)
    : QObject(parent)
    , windowRequestID_(QUuid::createUuid()) {}

void AppPresentationModel::scheduleInitialOnboardingIfNeeded(bool hasCompletedOnboarding) {
    if (hasCompletedOnboarding || hasQueuedInitialOnboardingWindow_) {
        return;
    }
    pendingWindow_ = AppPresentationWindow::welcome;
    windowRequestID_ = QUuid::createUuid();
    hasQueuedInitialOnboardingWindow_ = true;
    hasAutoRequestedOnboardingPermissions_ = false;
    Q_EMIT windowRequestIDChanged();
}

} // namespace corvel
