/*
 * Puts the application's rules between the updater backend and the recorder. The backend is built
 * with two delegates that are members of AppUpdater, and their calls come back to it through an
 * owner pointer. There the recording check decides whether an update check or a relaunch may go
 * ahead. A relaunch asked for during a recording is held in a polling task until the recording
 * ends. The version found by a scheduled check is kept here, and its changes are signalled.
 */
#include "notices/AppUpdater.h"

#include "foundation/UserDefaults.h"

#include <utility>

namespace corvel {

namespace {

// FeedSoftwareUpdater::factory repeats the feed and key names as literals, so a rename must be
// made in both places.
const QString kFeedURLKey = QStringLiteral("CorvelUpdateFeedURL");
const QString kPublicKeyKey = QStringLiteral("CorvelUpdatePublicKey");
const QString kAutomaticChecksKey = QStringLiteral("CorvelUpdateAutomaticChecks");

std::optional<QUrl> parsedURL(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Strict mode rejects malformed text, where the tolerant mode would try to repair it. The
    // scheme is not looked at here; FeedSoftwareUpdater::runCheck demands https.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

std::optional<UpdateCheckRefusal> AppUpdaterDelegate::mayPerformUpdateCheck() {
    return owner ? owner->mayPerformUpdateCheck() : std::nullopt;
}

std::optional<QUrl> AppUpdaterDelegate::feedURL() {
    // None lets the backend fall back to the address it was built with.
    return owner ? AppUpdater::feedURLOverride(owner->environment_.variables) : std::nullopt;
}

bool AppUpdaterDelegate::shouldPostponeRelaunch(std::function<void()> relaunch) {
    return owner && owner->postponeRelaunchIfNeeded(std::move(relaunch));
}

void AppUpdaterUserDriverDelegate::standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate,
                                                                             const QString& displayVersion) {
    // False means that the updater shows nothing itself, so the version is stored for the
    // application to show.
    if (owner && !handleShowingUpdate) {
        owner->setAvailableUpdateVersion(displayVersion);
    }
}

void AppUpdaterUserDriverDelegate::standardUserDriverDidReceiveUserAttention() {
    if (owner) {
        owner->setAvailableUpdateVersion(std::nullopt);
    }
}

void AppUpdaterUserDriverDelegate::standardUserDriverWillFinishUpdateSession() {
    if (owner) {
        owner->setAvailableUpdateVersion(std::nullopt);
    }
}

// Members are initialised in the order of their declaration, so environment_ and both delegates
// exist before the backend is made from them. The delegates have no owner until the body runs, so
// a call made to them while the backend is being built gets the ownerless answer. makeBackend must
// be set and must return a backend, because the result is used unchecked.
AppUpdater::AppUpdater(BusyCheck recordingStatus, bool startingUpdater, double installationPollInterval,
                       std::optional<bool> updaterAvailabilityOverride, Environment environment,
                       QObject* parent)
    : QObject(parent)
    , recordingStatus_(std::move(recordingStatus))
    , installationPollInterval_(installationPollInterval)
    , updaterAvailabilityOverride_(updaterAvailabilityOverride)
    , environment_(std::move(environment))
    , updaterController_(environment_.makeBackend(updaterDelegate_, userDriverDelegate_)) {
    Q_ASSERT(environment_.clock != nullptr);
    updaterDelegate_.owner = this;
    userDriverDelegate_.owner = this;
    // An absent key leaves the backend's own setting alone, whereas a stored false is applied.
    // This happens even when the updater is not going to be started.
    if (const UserDefaults* const defaults = environment_.defaults.get();
        defaults != nullptr && defaults->contains(automaticDownloadsDefaultsKey)) {
        const bool stored = defaults->boolValue(automaticDownloadsDefaultsKey);
        if (updaterController_->automaticallyDownloadsUpdates() != stored) {
            updaterController_->setAutomaticallyDownloadsUpdates(stored);
        }
    }
    if (!startingUpdater || !hasRequiredBundleConfiguration(environment_.infoDictionary)) {
        return;
    }
    // The bundle can only switch automatic checks on; a false or missing entry changes nothing.
    // The flag is set first so that start() already finds it.
    if (bundleEnablesAutomaticChecks(environment_.infoDictionary) &&
        !updaterController_->automaticallyChecksForUpdates()) {
        updaterController_->setAutomaticallyChecksForUpdates(true);
    }
    updaterController_->start();
}

void AppUpdater::setAutomaticallyDownloadsUpdates(bool enabled) {
    if (updaterController_->automaticallyDownloadsUpdates() != enabled) {
        updaterController_->setAutomaticallyDownloadsUpdates(enabled);
    }
    // Saved even when the backend already had this value, so that a choice equal to its default is
    // remembered too.
    if (UserDefaults* const defaults = environment_.defaults.get(); defaults != nullptr) {
        defaults->setBool(automaticDownloadsDefaultsKey, enabled);
    }
}

// The backend is destroyed after this body and still holds references to the delegates. A QPointer
// clears itself only in QObject's destructor, which is later still, so the owners are cleared by
// hand.
AppUpdater::~AppUpdater() {
    deferredInstallationTask_.cancel();
    updaterDelegate_.owner = nullptr;
    userDriverDelegate_.owner = nullptr;
}

bool AppUpdater::hasRequiredBundleConfiguration(const QVariantMap& infoDictionary) {
    const QVariant feed = infoDictionary.value(kFeedURLKey);
    const QVariant key = infoDictionary.value(kPublicKeyKey);
    return feed.typeId() == QMetaType::QString && parsedURL(feed.toString()).has_value() &&
           key.typeId() == QMetaType::QString && !key.toString().isEmpty();
}

bool AppUpdater::bundleEnablesAutomaticChecks(const QVariantMap& infoDictionary) {
    const QVariant value = infoDictionary.value(kAutomaticChecksKey);
    // The type is tested first because QVariant would convert the text "true" to a true boolean;
    // only a real boolean counts.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<QUrl> AppUpdater::feedURLOverride(const QHash<QString, QString>& variables) {
    const auto found = variables.constFind(feedURLEnvironmentVariable);
    if (found == variables.constEnd()) {
        return std::nullopt;
    }
    return parsedURL(found.value());
}

bool AppUpdater::isRecordingBusy() const {
    return recordingStatus_ && recordingStatus_();
}

bool AppUpdater::canCheckForUpdates() const {
    // An empty optional does not equal false, so only an explicit false stops here. An explicit
    // true skips the bundle and backend tests below, but not the recording test.
    if (updaterAvailabilityOverride_ == false) {
        return false;
    }
    if (!updaterAvailabilityOverride_ && (!hasRequiredBundleConfiguration(environment_.infoDictionary) ||
                                          !updaterController_->canCheckForUpdates())) {
        return false;
    }
    return !isRecordingBusy();
}

void AppUpdater::checkForUpdates() {
    if (canCheckForUpdates()) {
        updaterController_->checkForUpdates();
    }
}

std::optional<UpdateCheckRefusal> AppUpdater::mayPerformUpdateCheck() const {
    if (!isRecordingBusy()) {
        return std::nullopt;
    }
    const QString description = environment_.waitForRecordingText
                                    ? environment_.waitForRecordingText()
                                    : QStringLiteral("update_wait_for_recording");
    return UpdateCheckRefusal{UpdateCheckRefusal::errorDomain, kWaitForRecordingErrorCode, description};
}

bool AppUpdater::postponeRelaunchIfNeeded(std::function<void()> relaunch) {
    if (!isRecordingBusy()) {
        return false;
    }
    // A newer postponement replaces the older one: only its action may run.
    deferredInstallationTask_.cancel();
    // The coroutine works on copies and a guarded pointer because the updater may go away during a
    // sleep. The clock is a plain pointer and must outlive the task.
    const QPointer<AppUpdater> self(this);
    const AsyncClock* clock = environment_.clock;
    const double interval = installationPollInterval_;
    deferredInstallationTask_ =
        TaskHandle<void>::start([self, clock, interval, relaunch = std::move(relaunch)](
                                    CancellationToken token) -> QCoro::Task<void> {
            // With an interval of 2 and a recording that ends at 5, the checks at 0, 2 and 4 find
            // it busy and the one at 6 lets the relaunch run.
            while (self && self->isRecordingBusy() && !token.isCancelled()) {
                co_await clock->sleep(interval, token);
            }
            if (!self || token.isCancelled()) {
                co_return;
            }
            relaunch();
            // The pointer is read again because the action may have destroyed the updater.
            // isDeferringInstallation reads this handle, so it is emptied once the action has run.
            if (AppUpdater* updater = self.get()) {
                updater->deferredInstallationTask_ = {};
            }
        });
    return true;
}

void AppUpdater::setAvailableUpdateVersion(std::optional<QString> version) {
    // Attention and session end both clear the version, one after the other; this test keeps the
    // second from signalling again.
    if (version == availableUpdateVersion_) {
        return;
    }
    availableUpdateVersion_ = std::move(version);
    Q_EMIT availableUpdateVersionChanged();
}

} // namespace corvel
