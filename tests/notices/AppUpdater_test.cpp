/*
 * Checks the policy that AppUpdater puts around a software updater: when checks are allowed, when
 * the updater starts, and when a relaunch has to wait. A fake backend replaces the real updater
 * and keeps references to the two delegates, so tests can drive both directions, from the app to
 * the updater and back. The fixture's recording status is read through a callback and may be
 * changed after construction. Time moves only when a test advances the manual clock, which makes
 * waiting relaunches repeatable.
 */
#include "notices/AppUpdater.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;

namespace {

// Stands in for the updater: records what the policy asks of it and lets the test ask the
// delegates what the real updater would ask.
class FakeUpdaterBackend final : public SoftwareUpdaterBackend {
public:
    FakeUpdaterBackend(SoftwareUpdaterDelegate& updaterDelegate,
                       SoftwareUpdaterUserDriverDelegate& driverDelegate)
        : delegate(updaterDelegate)
        , userDriver(driverDelegate) {}

    // Starting only sets a flag, so a test can tell whether the policy decided to run the updater.
    void start() override { started = true; }
    bool isStarted() const override { return started; }
    bool canCheckForUpdates() const override { return frameworkCanCheck; }
    // Counts the requests that reach the updater, which shows whether the policy let a user's
    // check through.
    void checkForUpdates() override { ++userChecks; }
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automaticChecks = enabled; }
    // Automatic downloads play no part in these tests: the getter has a fixed answer and the
    // setter ignores its argument.
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}

    SoftwareUpdaterDelegate& delegate;
    SoftwareUpdaterUserDriverDelegate& userDriver;
    bool started = false;
    bool frameworkCanCheck = true;
    bool automaticChecks = false;
    int userChecks = 0;
};

struct RecordingStatus {
    bool recording = false;
    bool finalizing = false;
    // Finalizing counts as busy too, so the policy must wait until the recording is completely
    // finished.
    bool busy() const { return recording || finalizing; }
};

// The smallest configuration that counts as complete. Tests remove or damage one entry to see the
// updater stay unavailable.
const QVariantMap configured{
    {QStringLiteral("CorvelUpdateFeedURL"), QStringLiteral("https://updates.example/feed")},
    {QStringLiteral("CorvelUpdatePublicKey"), QStringLiteral("a2V5")}};

class AppUpdaterTest : public ::testing::Test {
protected:
    // Builds an updater whose surroundings all come from the fixture. With no arguments it gives a
    // configured build without an availability override.
    std::unique_ptr<AppUpdater> make(QVariantMap info = configured,
                                     std::optional<bool> availabilityOverride = {},
                                     QHash<QString, QString> variables = {}) {
        AppUpdater::Environment environment;
        environment.infoDictionary = std::move(info);
        environment.variables = std::move(variables);
        environment.clock = &clock_;
        environment.makeBackend = [this](SoftwareUpdaterDelegate& delegate,
                                         SoftwareUpdaterUserDriverDelegate& userDriver) {
            auto backend = std::make_unique<FakeUpdaterBackend>(delegate, userDriver);
            // The user's stored setting is put in place before the updater receives the backend,
            // so any later difference was made by the updater.
            backend->automaticChecks = userAutomaticChecks_;
            // The raw pointer is taken before ownership passes on. It refers to the backend made
            // last and must not be used once that updater is destroyed.
            backend_ = backend.get();
            return backend;
        };
        environment.waitForRecordingText = [] { return QStringLiteral("Wait for the recording"); };
        // The lambda reads status_ at each call, so a test can start or end a recording after the
        // updater exists.
        return std::make_unique<AppUpdater>([this] { return status_.busy(); }, true, 1.0,
                                            availabilityOverride, std::move(environment));
    }

    ManualClock clock_;
    RecordingStatus status_;
    bool userAutomaticChecks_ = false;
    // Each make() call replaces this pointer, even while earlier updaters are still alive.
    FakeUpdaterBackend* backend_ = nullptr;
};

} // namespace

TEST_F(AppUpdaterTest, AvailabilityTable) {
    struct Case {
        const char* name;
        QVariantMap info;
        std::optional<bool> availabilityOverride;
        bool frameworkCanCheck;
        RecordingStatus status;
        bool expected;
    };
    const QVariantMap noKey{
        {QStringLiteral("CorvelUpdateFeedURL"), QStringLiteral("https://updates.example/feed")}};
    QVariantMap wrongType = configured;
    wrongType.insert(QStringLiteral("CorvelUpdatePublicKey"), 42);
    // The space in the host makes this address unparsable, so the key being present is not enough.
    QVariantMap badURL = configured;
    badURL.insert(QStringLiteral("CorvelUpdateFeedURL"), QStringLiteral("http://exa mple/%zz"));
    // Without an override, a check needs a parsable feed, a key stored as text, an idle recorder
    // and a backend that agrees. An override of true replaces the configuration and the backend's
    // answer, as its first row shows with both negative, but a recording still blocks. An override
    // of false wins over a complete configuration.
    const std::vector<Case> cases{
        {"configured, idle", configured, {}, true, {}, true},
        {"configured, framework busy", configured, {}, false, {}, false},
        {"configured, recording", configured, {}, true, {true, false}, false},
        {"configured, finalising", configured, {}, true, {false, true}, false},
        {"default build", {}, {}, true, {}, false},
        {"no public key", noKey, {}, true, {}, false},
        {"key of another type", wrongType, {}, true, {}, false},
        {"unparsable feed", badURL, {}, true, {}, false},
        {"override true on a default build", {}, true, false, {}, true},
        {"override true still waits for the recording", {}, true, true, {true, false}, false},
        {"override false", configured, false, true, {}, false},
    };
    for (const Case& c : cases) {
        status_ = c.status;
        const auto updater = make(c.info, c.availabilityOverride);
        // The backend exists only after make(), so its answer is set here and must be consulted at
        // the time of the question.
        backend_->frameworkCanCheck = c.frameworkCanCheck;
        EXPECT_EQ(updater->canCheckForUpdates(), c.expected) << c.name;
        // The request is guarded itself and does not rely on the caller asking first: a refused
        // one never reaches the backend. Each row has a new backend, so its counter starts at
        // zero.
        updater->checkForUpdates();
        EXPECT_EQ(backend_->userChecks, c.expected ? 1 : 0) << c.name;
    }
}

TEST_F(AppUpdaterTest, ADefaultBuildNeverStartsAnUpdater) {
    const auto defaultBuild = make({});
    EXPECT_FALSE(backend_->started);
    // The override makes the check available, as the table above shows, but does not start an
    // updater that has no configuration.
    const auto forcedOn = make({}, true);
    EXPECT_FALSE(backend_->started);
    const auto configuredBuild = make(configured);
    EXPECT_TRUE(backend_->started);
}

TEST_F(AppUpdaterTest, BuildAutomaticChecksSwitchTheUsersSettingOnAtEveryStart) {
    QVariantMap info = configured;
    info.insert(QStringLiteral("CorvelUpdateAutomaticChecks"), true);
    // The fixture's user setting is false, so true here can only come from the build's entry.
    const auto enabling = make(info);
    EXPECT_TRUE(backend_->automaticChecks);
    // Only a real boolean switches the setting on. The text "yes" is ignored and the user's false
    // remains.
    info.insert(QStringLiteral("CorvelUpdateAutomaticChecks"), QStringLiteral("yes"));
    const auto notABool = make(info);
    EXPECT_FALSE(backend_->automaticChecks);
}

TEST_F(AppUpdaterTest, ChecksAreRefusedWhileRecordingOrFinalising) {
    const auto updater = make();
    // An empty result means that the check may go ahead; a refusal is returned as a value.
    EXPECT_FALSE(backend_->delegate.mayPerformUpdateCheck());
    for (const RecordingStatus busy : {RecordingStatus{true, false}, RecordingStatus{false, true}}) {
        status_ = busy;
        const auto refusal = backend_->delegate.mayPerformUpdateCheck();
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->domain, UpdateCheckRefusal::errorDomain);
        EXPECT_EQ(refusal->code, 1);
        EXPECT_EQ(refusal->localizedDescription, QStringLiteral("Wait for the recording"));
    }
}

TEST_F(AppUpdaterTest, RelaunchWaitsForTheRecordingAndRunsOnceWithinOnePoll) {
    const auto updater = make();
    int relaunches = 0;
    // False tells the updater to carry on by itself. The callback must then stay uncalled, or the
    // relaunch would happen twice.
    EXPECT_FALSE(backend_->delegate.shouldPostponeRelaunch([&] { ++relaunches; }));
    EXPECT_EQ(relaunches, 0); // the updater relaunches itself at once

    status_ = {true, false};
    // True means that the policy has taken over the callback and will run it when the recorder is
    // idle.
    EXPECT_TRUE(backend_->delegate.shouldPostponeRelaunch([&] { ++relaunches; }));
    // There is no upper limit on the wait within this span: a long recording does not force the
    // relaunch.
    clock_.advance(600);
    EXPECT_EQ(relaunches, 0);
    status_ = {false, true}; // stopped, still finalising
    clock_.advance(30);
    EXPECT_EQ(relaunches, 0);
    status_ = {};
    // One step of 1.0, the same number that make() passes to the constructor, is enough for the
    // end of the recording to be noticed.
    clock_.advance(1.0);
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(updater->isDeferringInstallation());
    // More time passes to show that the callback is not kept and run again.
    clock_.advance(60);
    EXPECT_EQ(relaunches, 1);
}

TEST_F(AppUpdaterTest, ASecondPostponementReplacesTheFirst) {
    const auto updater = make();
    status_ = {true, false};
    int first = 0;
    int second = 0;
    EXPECT_TRUE(backend_->delegate.shouldPostponeRelaunch([&] { ++first; }));
    clock_.advance(5);
    // The first callback is dropped, not queued. When the recorder becomes idle only the second
    // runs, giving 0 and 1.
    EXPECT_TRUE(backend_->delegate.shouldPostponeRelaunch([&] { ++second; }));
    status_ = {};
    clock_.advance(1.0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(AppUpdaterTest, DestroyingTheUpdaterCancelsAWaitingRelaunch) {
    auto updater = make();
    status_ = {true, false};
    int relaunches = 0;
    auto& delegate = backend_->delegate;
    EXPECT_TRUE(delegate.shouldPostponeRelaunch([&] { ++relaunches; }));
    // The wait must end with its owner, since the callback and the status check would otherwise be
    // used after the updater is gone.
    updater.reset();
    status_ = {};
    clock_.advance(5);
    EXPECT_EQ(relaunches, 0);
    // No sleeper is left on the clock, so the wait itself was cancelled and not merely made to do
    // nothing on waking.
    EXPECT_EQ(clock_.sleeperCount(), 0);
}

TEST_F(AppUpdaterTest, ScheduledUpdatesAreShownByTheAppUntilAttendedOrFinished) {
    const auto updater = make();
    auto& userDriver = backend_->userDriver;
    EXPECT_TRUE(userDriver.supportsGentleScheduledUpdateReminders());
    EXPECT_FALSE(userDriver.standardUserDriverShouldHandleShowingScheduledUpdate());
    // True means that the updater's own window shows the update, so the app publishes no version.
    // False leaves the showing to the app.
    userDriver.standardUserDriverWillHandleShowingUpdate(true, QStringLiteral("2.5.0"));
    EXPECT_FALSE(updater->availableUpdateVersion());
    userDriver.standardUserDriverWillHandleShowingUpdate(false, QStringLiteral("2.5.0"));
    EXPECT_EQ(updater->availableUpdateVersion(), QStringLiteral("2.5.0"));
    userDriver.standardUserDriverDidReceiveUserAttention();
    EXPECT_FALSE(updater->availableUpdateVersion());
    userDriver.standardUserDriverWillHandleShowingUpdate(false, QStringLiteral("2.6.0"));
    // Ending the session clears the version even if the user never attended to it, so no stale
    // reminder remains.
    userDriver.standardUserDriverWillFinishUpdateSession();
    EXPECT_FALSE(updater->availableUpdateVersion());
}

TEST_F(AppUpdaterTest, FeedOverrideMustParseAndNeverBypassesTheConfiguredKey) {
    // A missing variable, an empty one and an address with a space in its host all count as no
    // override.
    EXPECT_FALSE(AppUpdater::feedURLOverride({}));
    EXPECT_FALSE(AppUpdater::feedURLOverride({{QStringLiteral("CORVEL_UPDATE_FEED_URL"), QString()}}));
    EXPECT_FALSE(AppUpdater::feedURLOverride(
        {{QStringLiteral("CORVEL_UPDATE_FEED_URL"), QStringLiteral("http://a b")}}));
    EXPECT_EQ(AppUpdater::feedURLOverride({{QStringLiteral("CORVEL_UPDATE_FEED_URL"),
                                            QStringLiteral("https://staging.example/feed")}}),
              QUrl(QStringLiteral("https://staging.example/feed")));
    // The override replaces the address only; a default build still runs no updater.
    const auto updater = make(
        {}, {}, {{QStringLiteral("CORVEL_UPDATE_FEED_URL"), QStringLiteral("https://staging.example/feed")}});
    EXPECT_FALSE(backend_->started);
    EXPECT_EQ(backend_->delegate.feedURL(), QUrl(QStringLiteral("https://staging.example/feed")));
}
