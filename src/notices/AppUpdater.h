#pragma once

#include "notices/SoftwareUpdaterBackend.h"
#include "notices/SoftwareUpdaterDelegate.h"
#include "notices/SoftwareUpdaterUserDriverDelegate.h"
#include "notices/UpdateCheckRefusal.h"

#include "foundation/AsyncClock.h"
#include "foundation/TaskHandle.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class AppUpdater;
class UserDefaults;

// Answers the updater's questions for the application; inert once its owner is gone.
class AppUpdaterDelegate final : public SoftwareUpdaterDelegate {
public:
    QPointer<AppUpdater> owner;

    std::optional<UpdateCheckRefusal> mayPerformUpdateCheck() override;
    std::optional<QUrl> feedURL() override;
    bool shouldPostponeRelaunch(std::function<void()> relaunch) override;
};

// Answers the updater's user interface for the application; inert once its owner is gone.
class AppUpdaterUserDriverDelegate final : public SoftwareUpdaterUserDriverDelegate {
public:
    QPointer<AppUpdater> owner;

    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool standardUserDriverShouldHandleShowingScheduledUpdate() override { return false; }
    void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate,
                                                   const QString& displayVersion) override;
    void standardUserDriverDidReceiveUserAttention() override;
    void standardUserDriverWillFinishUpdateSession() override;
};

// The application's policy around its updater: updates exist only when the build carries a feed
// address and a public key; no check runs and no relaunch happens while a recording is in progress
// or being finalised; updates found by scheduled checks are shown by the app itself.
class AppUpdater : public QObject {
    Q_OBJECT

public:
    static constexpr int kWaitForRecordingErrorCode = 1;
    static inline const QString feedURLEnvironmentVariable = QStringLiteral("CORVEL_UPDATE_FEED_URL");

    // Whether a recording is in progress or being finalised; absent means never busy.
    using BusyCheck = std::function<bool()>;
    using BackendFactory = std::function<std::unique_ptr<SoftwareUpdaterBackend>(
        SoftwareUpdaterDelegate&, SoftwareUpdaterUserDriverDelegate&)>;

    struct Environment {
        QVariantMap infoDictionary;
        QHash<QString, QString> variables;
        const AsyncClock* clock = nullptr;
        BackendFactory makeBackend;
        // The refusal's description in the language chosen at the moment of asking.
        std::function<QString()> waitForRecordingText;
        // Keeps the automatic-download choice across launches; without it the choice lasts the
        // process, as the backend keeps it.
        std::shared_ptr<UserDefaults> defaults;
    };

    static inline const QString automaticDownloadsDefaultsKey =
        QStringLiteral("automaticallyDownloadsUpdates");

    AppUpdater(BusyCheck recordingStatus, bool startingUpdater, double installationPollInterval,
               std::optional<bool> updaterAvailabilityOverride, Environment environment,
               QObject* parent = nullptr);
    ~AppUpdater() override;

    AppUpdater(const AppUpdater&) = delete;
    AppUpdater& operator=(const AppUpdater&) = delete;

    static bool hasRequiredBundleConfiguration(const QVariantMap& infoDictionary);
    static bool bundleEnablesAutomaticChecks(const QVariantMap& infoDictionary);
    static std::optional<QUrl> feedURLOverride(const QHash<QString, QString>& variables);

    bool canCheckForUpdates() const;
    void checkForUpdates();
    const std::optional<QString>& availableUpdateVersion() const { return availableUpdateVersion_; }
    SoftwareUpdaterBackend& updaterController() { return *updaterController_; }
    bool automaticallyDownloadsUpdates() const { return updaterController_->automaticallyDownloadsUpdates(); }
    // Writes the backend's flag only when it differs, and remembers the choice.
    void setAutomaticallyDownloadsUpdates(bool enabled);
    bool isDeferringInstallation() const { return deferredInstallationTask_.isValid(); }

Q_SIGNALS:
    void availableUpdateVersionChanged();

private:
    friend class AppUpdaterDelegate;
    friend class AppUpdaterUserDriverDelegate;

    bool isRecordingBusy() const;
    std::optional<UpdateCheckRefusal> mayPerformUpdateCheck() const;
    bool postponeRelaunchIfNeeded(std::function<void()> relaunch);
    void setAvailableUpdateVersion(std::optional<QString> version);

    std::optional<QString> availableUpdateVersion_;
    AppUpdaterDelegate updaterDelegate_;
    AppUpdaterUserDriverDelegate userDriverDelegate_;
    BusyCheck recordingStatus_;
    double installationPollInterval_;
    std::optional<bool> updaterAvailabilityOverride_;
    Environment environment_;
    std::unique_ptr<SoftwareUpdaterBackend> updaterController_;
    TaskHandle<void> deferredInstallationTask_;
};

} // namespace corvel
