#pragma once

#include "notices/AppPresentationWindow.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace corvel {

// The queue through which the application asks for its welcome window once
// per run, and the flag that keeps the welcome flow from asking for
// permissions twice. Nothing here is stored on disk. Main thread only.
class AppPresentationModel : public QObject {
    Q_OBJECT

public:
    explicit AppPresentationModel(QObject* parent = nullptr);

    QUuid windowRequestID() const { return windowRequestID_; }
    std::optional<AppPresentationWindow> pendingWindow() const { return pendingWindow_; }
    void setPendingWindow(std::optional<AppPresentationWindow> window) { pendingWindow_ = window; }

    bool hasQueuedInitialOnboardingWindow() const { return hasQueuedInitialOnboardingWindow_; }
    void setHasQueuedInitialOnboardingWindow(bool value) { hasQueuedInitialOnboardingWindow_ = value; }

    bool hasAutoRequestedOnboardingPermissions() const { return hasAutoRequestedOnboardingPermissions_; }
    void setHasAutoRequestedOnboardingPermissions(bool value) {
        hasAutoRequestedOnboardingPermissions_ = value;
    }

    void scheduleInitialOnboardingIfNeeded(bool hasCompletedOnboarding);

Q_SIGNALS:
    // A new window request; read `pendingWindow`.
    void windowRequestIDChanged();

private:
    QUuid windowRequestID_;
    std::optional<AppPresentationWindow> pendingWindow_;
    bool hasQueuedInitialOnboardingWindow_ = false;
    bool hasAutoRequestedOnboardingPermissions_ = false;
};

} // namespace corvel
