/*
 * Drives sign-in through the account model and checks each way the wait for the browser can end
 * here: a callback, a cancel, a return to the app without one, a time limit or a browser that does
 * not open. The model calls the OAuth service, which opens a start URL; the tests read the
 * generated state from that URL and hand a callback carrying it to the router, directly or through
 * a second process. The time limits run on a manual clock, so they pass without real waiting. The
 * last test checks the encoding of the start URL alone.
 */
#include "account/AccountModelFixture.h"
#include "account/OAuthWebSignInService.h"
#include "account/RecordingURLOpener.h"
#include "account/URLQueryItems.h"
#include "foundation/AppInfo.h"
#include "foundation/TaskHandle.h"
#include "platform/ApplicationActivitySource.h"
#include "platform/SingleInstance.h"
#include "support/PrivateSessionBus.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace corvel {
namespace {

using test::runSync;
using test::spinUntil;

// Browser sign-in end to end: the injected browser takes the start URL, and the callback comes back
// the way a browser hands it to the desktop, by launching the app binary a second time with the URL;
// that process forwards it over D-Bus to this one, the first instance.
class BrowserSignInTest : public test::AccountModelFixture {
protected:
    // The order matters: the base fixture has to start the local service before its address can be
    // used, and the bus has to run before the instance claims its name on it.
    void SetUp() override {
        AccountModelFixture::SetUp();
        ASSERT_TRUE(bus_.isRunning());
        // The member was built with empty URLs because the service's address is known only now, so
        // it is replaced here with the same router and browser.
        oauth_ = OAuthWebSignInService(APIConfiguration(service_->baseURL(), service_->origin()),
                                       BrowserCallbackSession(&router_, browser_));
        // This process has to hold the primary role before any second launch, so that the launched
        // binary finds an instance to forward its URL to.
        ASSERT_EQ(runSync(instance_.claim()), SingleInstance::Role::primary);
        QObject::connect(&instance_, &SingleInstance::urlsReceived, &instance_,
                         [this](const QList<QUrl>& urls) {
                             // Keeps the router's answer for each URL, so a test can tell a
                             // refused callback from an accepted one.
                             for (const QUrl& url : urls)
                                 delivered_.append(router_.deliver(url));
                         });
        // The state is made inside the sign-in, and the start URL is where a test can learn it. A
        // URL without one leaves state_ empty.
        browser_->onOpen = [this](const QUrl& url) {
            startURL_ = url;
            state_ = URLQueryItems::parse(url).firstValue(QStringLiteral("state")).value_or(QString());
        };
    }

    // The second launch; returns its exit code.
    int launchSecondInstance(const QString& url) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Overrides any inherited address, so the child talks to the private bus on which this
        // process is the first instance.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        // Lets the app start on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CORVEL_APP_BINARY), {url});
        // Pump our own loop meanwhile: this process answers the forwarded call.
        if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
            // A child that outlives the limit is killed and reaped before the QProcess goes out of
            // scope; -1 then fails the callers' comparison with 0.
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitCode();
    }

    // Hands the task's token to the model, so that cancelling the returned handle reaches the wait
    // for the browser.
    TaskHandle<void> signInWithGoogle() {
        return TaskHandle<void>::start([this](CancellationToken token) {
            return model().signInWithOAuthProvider(QStringLiteral("google"), oauth_, token);
        });
    }

    // Declared before the instance, which is built on a connection to this bus and so is destroyed
    // before it.
    test::PrivateSessionBus bus_;
    SingleInstance instance_{AppInfo::main().bundleIdentifier().value_or(QStringLiteral("com.corvel.app")),
                             bus_.connection(QStringLiteral("first-instance"))};
    // A clock for the router alone: advancing it moves the limits of the browser wait and leaves
    // the fixture's other times as they are.
    std::shared_ptr<ManualClock> routerClock_ = std::make_shared<ManualClock>();
    ApplicationActivitySource activity_;
    URLCallbackRouter router_{BrowserCallbackSession::scheme(), routerClock_, &activity_};
    std::shared_ptr<test::RecordingURLOpener> browser_ = std::make_shared<test::RecordingURLOpener>();
    OAuthWebSignInService oauth_{APIConfiguration(QUrl(), QUrl()),
                                 BrowserCallbackSession(&router_, browser_)};
    QUrl startURL_;
    QString state_;
    // One entry for each forwarded URL, in order of arrival.
    QList<bool> delivered_;
};

TEST_F(BrowserSignInTest, CallbackForwardedBySecondLaunchCompletesTheSignIn) {
    runSync(model().start());
    auto signingIn = signInWithGoogle();
    // The browser has been given its URL by the time the handle is returned, so the state can be
    // read without pumping.
    ASSERT_FALSE(state_.isEmpty());
    EXPECT_EQ(startURL_.path(), QStringLiteral("/v1/auth/oauth/google/start"));

    // A callback with another state is not ours: the wait goes on.
    EXPECT_EQ(launchSecondInstance(QStringLiteral("corvel://auth/callback?code=X&state=WRONG")), 0);
    // The child's exit does not prove that its URL was handled here, so wait for the entry before
    // reading it.
    ASSERT_TRUE(spinUntil([&] { return delivered_.size() == 1; }));
    EXPECT_FALSE(delivered_.value(0));
    EXPECT_FALSE(signingIn.isFinished());

    // Same code as before, now with the right state; only the state decides whether the waiting
    // sign-in takes the URL.
    EXPECT_EQ(launchSecondInstance(QStringLiteral("corvel://auth/callback?code=X&state=") + state_), 0);
    runSync(signingIn.result());
    EXPECT_EQ(delivered_, (QList<bool>{false, true}));

    EXPECT_EQ(model().status().kind(), AccountModel::Status::Kind::signedIn);
    const auto exchange = service_->requestsTo("POST", QStringLiteral("/v1/auth/oauth/exchange"));
    // A single exchange shows that the refused callback never reached the service.
    ASSERT_EQ(exchange.size(), 1);
    EXPECT_EQ(exchange.value(0).jsonObject().value(QStringLiteral("code")).toString(), QStringLiteral("X"));
    EXPECT_EQ(exchange.value(0).jsonObject().value(QStringLiteral("state")).toString(), state_);
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/me")), 1);
    EXPECT_EQ(model().lastUsedSignInMethod(), SignInMethod::google);
    EXPECT_EQ(defaults_.value(QStringLiteral("lastUsedSignInMethod")), QStringLiteral("google"));
    EXPECT_EQ(eventNames(),
              (QStringList{QStringLiteral("sign_in_started"), QStringLiteral("sign_in_completed")}));
    EXPECT_EQ(events_.value(1).parameters.value(QStringLiteral("method")), QStringLiteral("google"));
}

TEST_F(BrowserSignInTest, LeavingAndReturningCancelsQuietlyAfterTwoSeconds) {
    runSync(model().start());
    auto signingIn = signInWithGoogle();
    // Leaving the app, coming back and then two seconds on the router's clock without a callback
    // end the wait. It counts as the user giving up: no error text and no completion event.
    Q_EMIT activity_.resignedActive();
    Q_EMIT activity_.becameActive();
    routerClock_->advance(2);
    runSync(signingIn.result());
    EXPECT_FALSE(model().isBusy());
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("sign_in_started")});
    EXPECT_EQ(model().status().kind(), AccountModel::Status::Kind::signedOut);
}

TEST_F(BrowserSignInTest, BrowserThatCannotOpenShowsTheFailureInTheAppLanguageOfTheMoment) {
    const std::pair<AppLanguage, const char*> cases[] = {
        {AppLanguage::Indonesian, "Masuk melalui peramban tidak selesai. Silakan coba lagi."},
        {AppLanguage::English, "Sign-in through the browser did not complete. Please try again."},
    };
    browser_->succeeds = false;
    runSync(model().start());
    for (const auto& [language, expected] : cases) {
        // Both attempts use the same model, so the second message shows that the text is looked up
        // when the failure happens and replaces the earlier one.
        chooseAppLanguage(language);
        runSync(model().signInWithOAuthProvider(QStringLiteral("google"), oauth_));
        EXPECT_EQ(model().errorMessage(), QString::fromUtf8(expected)) << language.rawValue().toStdString();
        EXPECT_FALSE(model().isBusy());
    }
}

TEST_F(BrowserSignInTest, NoCallbackInFiveMinutesEndsTheWait) {
    runSync(model().start());
    auto signingIn = signInWithGoogle();
    // 299 seconds is one short of the limit; the single second added below makes 300, which is
    // five minutes.
    routerClock_->advance(299);
    // The condition never holds, so this pumps the loop for its whole limit and gives a wait that
    // ended too early the chance to show it.
    spinUntil([] { return false; }, 20);
    EXPECT_FALSE(signingIn.isFinished());
    routerClock_->advance(1);
    runSync(signingIn.result());
    EXPECT_FALSE(model().isBusy());
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    // A second provider sign-in while one runs does nothing.
    auto first = signInWithGoogle();
    // Drops the events of the sign-ins above; an ignored attempt must not even report
    // sign_in_started.
    events_.clear();
    runSync(model().signInWithOAuthProvider(QStringLiteral("google"), oauth_));
    EXPECT_TRUE(events_.isEmpty());
    // Ends the running sign-in here, so no task still refers to the fixture when it is torn down.
    first.cancel();
    runSync(first.result());
}

// The sign-in form's cancel link: the wait for the browser ends at once and quietly, the browser's
// late return finds no one waiting, and the user can start again.
TEST_F(BrowserSignInTest, CancellingEndsTheWaitQuietly) {
    runSync(model().start());
    auto signingIn = signInWithGoogle();
    ASSERT_TRUE(model().isBusy());
    // Copied because the next sign-in overwrites state_.
    const QString cancelledState = state_;

    signingIn.cancel();
    runSync(signingIn.result());
    EXPECT_FALSE(model().isBusy());
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    EXPECT_EQ(eventNames(), QStringList{QStringLiteral("sign_in_started")});
    // Scheme, path and state all fit the cancelled attempt, so false can only mean that its waiter
    // is gone.
    EXPECT_FALSE(router_.deliver(QUrl(BrowserCallbackSession::scheme() +
                                      QStringLiteral("://auth/callback?code=X&state=") + cancelledState)));
    EXPECT_EQ(model().status().kind(), AccountModel::Status::Kind::signedOut);
    EXPECT_TRUE(service_->requestsTo("POST", QStringLiteral("/v1/auth/oauth/exchange")).isEmpty());

    auto again = signInWithGoogle();
    EXPECT_TRUE(model().isBusy());
    // Each attempt has its own state, so a late callback for the cancelled one cannot complete the
    // new one.
    EXPECT_NE(state_, cancelledState);
    again.cancel();
    runSync(again.result());
}

TEST(OAuthStartURLTest, EncodesStateAndRedirect) {
    const OAuthWebSignInService service(APIConfiguration(QUrl(QStringLiteral("https://api.corvel.test/v1")),
                                                         QUrl(QStringLiteral("https://corvel.test"))));
    const QString state = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F");
    const QUrl url = service.startURL(QStringLiteral("google"), state);
    // Every hyphen is escaped; QUrl then writes an escaped unreserved character plainly, which
    // RFC 3986 counts as the same URL.
    EXPECT_EQ(OAuthWebSignInService::encodeQueryValue(state),
              QStringLiteral("0A1B2C3D%2D0000%2D4000%2D8000%2D00000000000F"));
    // The base URL's /v1 path is kept in front of the route, and the colon and slashes of the
    // redirect stay escaped inside the query.
    EXPECT_EQ(
        url.toString(QUrl::FullyEncoded),
        QStringLiteral("https://api.corvel.test/v1/auth/oauth/google/start?state=0A1B2C3D-0000-4000-8000-"
                       "00000000000F&redirect_uri=corvel%3A%2F%2Fauth%2Fcallback"));
    EXPECT_EQ(service.appleStartURL(state).path(), QStringLiteral("/v1/auth/oauth/apple/start"));
    // Stricter than RFC 3986, which leaves _ ~ and . unescaped, but a letter outside ASCII passes
    // unchanged.
    EXPECT_EQ(OAuthWebSignInService::encodeQueryValue(QStringLiteral("é_~.")), QStringLiteral("é%5F%7E%2E"));
}

} // namespace
} // namespace corvel
