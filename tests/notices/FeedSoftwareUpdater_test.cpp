/*
 * Runs whole update checks of a FeedSoftwareUpdater against an HTTPS host on the loopback and
 * judges them by the log, the versions shown, the pages opened and what the host counted. The
 * fixture first makes the process-wide TLS default trust the host's certificate; make() then
 * starts an updater for version 2.3.0 that reports back into the fixture, and checkToTheEnd()
 * turns the event loop until a new check is allowed. Host and updater live on the same thread, so
 * the host answers only while a test lets the loop run.
 */
#include "notices/FeedSoftwareUpdater.h"

#include "LocalFeedHost.h"
#include "ReleaseKey.h"
#include "support/Coro.h"
#include "support/LogCapture.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace corvel;
using test::LocalFeedHost;

namespace {

// Stays out of the way of a check: it refuses nothing and names no feed address, so the address
// given to make() is the one the tests expect to be fetched.
class AllowingDelegate final : public SoftwareUpdaterDelegate {
public:
    std::optional<UpdateCheckRefusal> mayPerformUpdateCheck() override { return std::nullopt; }
    std::optional<QUrl> feedURL() override { return std::nullopt; }
    bool shouldPostponeRelaunch(std::function<void()>) override { return false; }
};

// Keeps the version of each update it is told to show. Tests compare the whole list, so a second
// announcement fails them as surely as a missing one.
class RecordingUserDriver final : public SoftwareUpdaterUserDriverDelegate {
public:
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool standardUserDriverShouldHandleShowingScheduledUpdate() override { return false; }
    void standardUserDriverWillHandleShowingUpdate(bool, const QString& displayVersion) override {
        shownVersions.append(displayVersion);
    }
    void standardUserDriverDidReceiveUserAttention() override {}
    void standardUserDriverWillFinishUpdateSession() override {}

    QStringList shownVersions;
};

// One key for the whole process, made at first use. make() hands out its public half and the cases
// sign with its private half, so a fresh key per call would get every good feed rejected.
const test::ReleaseKey& releaseKey() {
    static const test::ReleaseKey key;
    return key;
}

class FeedSoftwareUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedTls_ = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = savedTls_;
        // Added to the default authorities rather than put in their place. It must happen before
        // an updater connects, or the handshake with the host fails and no feed is ever read.
        trusting.addCaCertificate(LocalFeedHost::certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    // The default belongs to the process, not to the test: left in place, later tests would go on
    // trusting the loopback certificate.
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(savedTls_); }

    // The page callback captures the fixture, so the updater must be gone before the fixture is;
    // the tests hold it in a local. Feeds are measured against 2.3.0, which makes 2.4.0 newer and
    // 2.2.9 older.
    std::unique_ptr<FeedSoftwareUpdater> make(const QUrl& feed) {
        auto updater = std::make_unique<FeedSoftwareUpdater>(
            feed, releaseKey().publicKeyBase64(), AppVersion::parse(QStringLiteral("2.3.0")), delegate_,
            userDriver_, [this](const QUrl& page) { openedPages_.append(page); });
        updater->start();
        return updater;
    }

    // Runs one user-initiated check to its end; false when it never ended.
    static bool checkToTheEnd(FeedSoftwareUpdater& updater) {
        updater.checkForUpdates();
        // Works because canCheckForUpdates() turns false within checkForUpdates() itself;
        // otherwise the wait would end at once, before anything was fetched.
        return test::spinUntil([&] { return updater.canCheckForUpdates(); });
    }

    QSslConfiguration savedTls_;
    AllowingDelegate delegate_;
    RecordingUserDriver userDriver_;
    QList<QUrl> openedPages_;
};

} // namespace

TEST_F(FeedSoftwareUpdaterTest, AnnouncesOnlyANewerSignedRelease) {
    const QUrl page(QStringLiteral("https://corvel.example/download/2.4.0"));
    struct Case {
        const char* name;
        QByteArray feed;
        QStringList shown;
        QString logged;
    };
    // The same content as in the "newer" case. Signed with a key made on the spot, it can be
    // turned down for its signature alone.
    const QByteArray newer = test::ReleaseKey::payload("2.4.0", "https://corvel.example/download/2.4.0");
    const std::vector<Case> cases{
        {"newer", releaseKey().signedFeed("2.4.0", "https://corvel.example/download/2.4.0"), {"2.4.0"}, {}},
        {"older", releaseKey().signedFeed("2.2.9", "https://corvel.example/download/2.2.9"), {}, {}},
        {"same", releaseKey().signedFeed("2.3.0", "https://corvel.example/download/2.3.0"), {}, {}},
        {"signed by another key",
         test::ReleaseKey::feed(newer, test::ReleaseKey().sign(newer)),
         {},
         QStringLiteral("updater.feed_rejected — signature or content invalid")},
        {"not a feed",
         QByteArray("<html>maintenance</html>"),
         {},
         QStringLiteral("updater.feed_rejected — signature or content invalid")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what the previous case showed and opened has to go
        // first.
        userDriver_.shownVersions.clear();
        openedPages_.clear();
        const test::LogCapture log;
        LocalFeedHost host(LocalFeedHost::Mode::answer, c.feed);
        const auto updater = make(host.url());
        ASSERT_TRUE(checkToTheEnd(*updater));
        // Proves that the feed was really fetched. Without it the "older" and "same" cases, which
        // expect nothing to be shown, would also pass if no request had been made.
        EXPECT_EQ(host.requests(), 1);
        EXPECT_EQ(userDriver_.shownVersions, c.shown);
        // A page opens exactly when a version is shown. Only the 2.4.0 case shows one, so a single
        // expected page serves the whole table.
        EXPECT_EQ(openedPages_, c.shown.isEmpty() ? QList<QUrl>{} : QList<QUrl>{page});
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

TEST_F(FeedSoftwareUpdaterTest, AnHttpAddressIsNeverFetched) {
    // The feed is newer and properly signed, so the scheme of the address is the one thing left to
    // refuse.
    LocalFeedHost host(LocalFeedHost::Mode::answer,
                       releaseKey().signedFeed("2.4.0", "https://corvel.example/download/2.4.0"));
    const test::LogCapture log;
    const auto updater = make(host.url(QStringLiteral("http")));
    ASSERT_TRUE(checkToTheEnd(*updater));
    EXPECT_TRUE(log.contains(QStringLiteral("updater.feed_rejected — feed address is not https")));
    // One more turn of the loop: a request would have connected by now.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.connections(), 0);
    EXPECT_TRUE(userDriver_.shownVersions.isEmpty());
}

TEST_F(FeedSoftwareUpdaterTest, AnOversizedFeedIsCutOffWhileItStillArrives) {
    // More than the limit arrives and the host would go on for ever: only the client can end it.
    LocalFeedHost host(LocalFeedHost::Mode::endlessBody,
                       QByteArray(FeedSoftwareUpdater::kMaximumFeedBytes + 4096, ' '));
    const test::LogCapture log;
    const auto updater = make(host.url());
    // Long enough that the deadline cannot end this check; if it ends, the size limit did it.
    updater->setFetchTimeout(std::chrono::hours(1));
    ASSERT_TRUE(checkToTheEnd(*updater));
    EXPECT_TRUE(log.contains(QStringLiteral("updater.feed_rejected — feed too large")));
    // The check may be over before the host hears of the closed connection, so this needs a wait
    // of its own.
    EXPECT_TRUE(test::spinUntil([&] { return host.closedByClient() == 1; }));
    EXPECT_TRUE(userDriver_.shownVersions.isEmpty());
}

TEST_F(FeedSoftwareUpdaterTest, ASilentHostTimesOutAndTheNextCheckRuns) {
    LocalFeedHost silent(LocalFeedHost::Mode::silent);
    const test::LogCapture log;
    const auto updater = make(silent.url());
    // Set before the check begins. The host accepts the connection but sends nothing, so this
    // deadline is what ends the fetch.
    updater->setFetchTimeout(std::chrono::milliseconds(200));
    ASSERT_TRUE(checkToTheEnd(*updater));
    EXPECT_TRUE(log.contains(QStringLiteral("updater.feed_failed — no answer in time")));
    // The connection was made, so the check ended for want of an answer and not because the host
    // could not be reached.
    EXPECT_EQ(silent.connections(), 1);

    // The in-flight mark is gone: another check starts, and ends the same way.
    updater->checkForUpdates();
    // Asked without a turn of the loop in between: the mark is set at once, which also keeps the
    // wait below from passing on the old state.
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_TRUE(test::spinUntil([&] { return updater->canCheckForUpdates(); }));
    // One message for each of the two checks; the capture has been running since before the first.
    EXPECT_EQ(log.messages().count(QStringLiteral("updater.feed_failed — no answer in time")), 2);
}

TEST_F(FeedSoftwareUpdaterTest, AnUpdaterDestroyedDuringAFetchEndsItCleanly) {
    LocalFeedHost silent(LocalFeedHost::Mode::silent);
    // Captured from the start: on a busy machine the fetch's deadline may pass at any turn of the loop.
    const test::LogCapture log;
    auto updater = make(silent.url());
    updater->setFetchTimeout(std::chrono::milliseconds(50));
    updater->checkForUpdates();
    // Makes sure that there is a fetch in flight to be abandoned; without one the rest would prove
    // nothing.
    ASSERT_FALSE(updater->canCheckForUpdates());
    // Destroyed in the same turn as the fetch began, so its deadline cannot have passed yet.
    updater.reset();
    EXPECT_FALSE(log.contains(QStringLiteral("updater.feed_failed — no answer in time")));
    // The fetch outlives its updater and still runs into its own deadline, so the message comes
    // after the reset, and comes once.
    EXPECT_TRUE(test::spinUntil(
        [&] { return log.contains(QStringLiteral("updater.feed_failed — no answer in time")); }));
    EXPECT_EQ(log.messages().count(QStringLiteral("updater.feed_failed — no answer in time")), 1);
    EXPECT_TRUE(userDriver_.shownVersions.isEmpty());
}
