/*
 * Runs the device security model and the connector linking flow against a scripted service,
 * checking the requests sent as well as the resulting state. The first fixture signs in from a
 * stored session and gives the model closures that fetch a token and end that session; its tests
 * inject errors or delays per method and path. The second fixture plays the browser: opening a
 * page only records the callback URL, and the test then delivers it through the router to resume
 * the waiting link. Both depend on the fixture's base being set up first, and operations that must
 * overlap run as a started task while the test spins on a condition.
 */
#include "account/AccountModelFixture.h"
#include "account/AccountSecurityModel.h"
#include "account/BrowserCallbackError.h"
#include "account/ConnectorConnectService.h"
#include "account/RecordingURLOpener.h"
#include "account/URLQueryItems.h"
#include "foundation/TaskHandle.h"
#include "platform/ApplicationActivitySource.h"
#include "standin/StandInFault.h"
#include "support/LogCapture.h"

namespace corvel {
namespace {

using test::runSync;

// Holds just the two fields these tests vary; the result serves both as service data and as input
// to APIDevice::fromJson.
QJsonObject device(const QString& id, bool revoked) {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("revoked"), revoked}};
}

class AccountSecurityModelTest : public test::AccountModelFixture {
protected:
    void SetUp() override {
        AccountModelFixture::SetUp();
        seedStoredSession(600);
        // The session has to be seeded before this, because the tests start from a signed-in
        // account and later compare the status with signedIn and signedOut.
        runSync(model().start());
        auto& devices = service_->data().devices;
        // One revoked entry sits between two active ones, so filtering and order show together.
        // "c-3" differs only in case from the installation ID "C-3" passed below.
        devices = {device(QStringLiteral("A-1"), false), device(QStringLiteral("b-2"), true),
                   device(QStringLiteral("c-3"), false)};
        security_ = std::make_unique<AccountSecurityModel>(
            client_, QStringLiteral("C-3"), [this] { return coordinator().validAccessToken(); },
            [this]() -> QCoro::Task<void> {
                // Counts the request to end the session and then really signs out, so a test can
                // check both the call and the account status.
                ++sessionEnds_;
                co_await model().signOut();
            },
            userDefaults_);
    }
    void TearDown() override {
        // The model's closures capture this fixture and reach into the account objects, so it goes
        // before the base class takes those down.
        security_.reset();
        AccountModelFixture::TearDown();
    }

    QStringList ids() const {
        QStringList result;
        for (const APIDevice& d : security_->devices())
            result.append(d.id);
        return result;
    }

    std::unique_ptr<AccountSecurityModel> security_;
    int sessionEnds_ = 0;
};

TEST_F(AccountSecurityModelTest, LoadKeepsTheServicesOrderWithoutRevokedDevices) {
    runSync(security_->load());
    // "b-2" is dropped as revoked, and the IDs keep the service's spelling and order.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("A-1"), QStringLiteral("c-3")}));
    EXPECT_TRUE(security_->hasLoaded());
    EXPECT_FALSE(security_->isLoading());
}

TEST_F(AccountSecurityModelTest, LoadFailureKeepsTheEarlierListAndLogsTheCode) {
    runSync(security_->load());
    service_->scriptFault(
        "GET", QStringLiteral("/v1/devices"),
        standin::StandInFault::error(429, QStringLiteral("rate_limited"), QStringLiteral("x"), true));
    // Capturing starts after the successful load, so the log line can only come from the failing
    // one.
    test::LogCapture log;
    runSync(security_->load());
    EXPECT_EQ(ids().size(), 2);
    EXPECT_TRUE(security_->errorMessage().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("security.load_failed code=rate_limited")));
}

TEST_F(AccountSecurityModelTest, RevokingThisInstallationSignsOutWithoutAReload) {
    runSync(security_->load());
    // Forgets the GET of the load above, so the count of 0 below speaks for the revoke alone.
    service_->clearRequests();
    runSync(security_->revoke(security_->devices().value(1))); // "c-3" is this device, in another case
    EXPECT_EQ(sessionEnds_, 1);
    EXPECT_EQ(model().status().kind(), AccountModel::Status::Kind::signedOut);
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/devices")), 0);
    EXPECT_TRUE(security_->busyDeviceIDs().isEmpty());
}

TEST_F(AccountSecurityModelTest, RevokingAnotherDeviceReloadsAndIgnoresARepeat) {
    runSync(security_->load());
    // The delay keeps the DELETE in flight long enough for the second revoke to overlap it.
    service_->scriptFault("DELETE", QStringLiteral("/v1/devices/A-1"), standin::StandInFault::delay(100));
    // Taken as a copy, since the reload after the revoke replaces the list; the running task also
    // refers to it.
    const APIDevice first = security_->devices().value(0);
    auto revoking = TaskHandle<void>::start([&](CancellationToken) { return security_->revoke(first); });
    // Checked without spinning, so the revoke must mark the device busy before it first suspends.
    EXPECT_TRUE(security_->busyDeviceIDs().contains(QStringLiteral("A-1")));
    runSync(security_->revoke(first)); // still running: nothing
    runSync(revoking.result());
    // Two calls but one DELETE: the repeat returned without sending anything.
    EXPECT_EQ(requestCount("DELETE", QStringLiteral("/v1/devices/A-1")), 1);
    EXPECT_EQ(ids(), QStringList{QStringLiteral("c-3")});
    EXPECT_EQ(sessionEnds_, 0);
    EXPECT_TRUE(security_->busyDeviceIDs().isEmpty());
}

TEST_F(AccountSecurityModelTest, FailedSignOutEverywhereLeavesTheUserSignedIn) {
    service_->scriptFault(
        "POST", QStringLiteral("/v1/devices/sign-out-all"),
        standin::StandInFault::error(500, QStringLiteral("internal_error"), QStringLiteral("x")));
    runSync(security_->signOutEverywhere());
    EXPECT_EQ(sessionEnds_, 0);
    EXPECT_TRUE(security_->errorMessage().has_value());
    EXPECT_FALSE(security_->isSigningOutEverywhere());
    EXPECT_EQ(model().status().kind(), AccountModel::Status::Kind::signedIn);
    // A scripted fault covers a single request, so this second attempt succeeds and ends the
    // session once.
    runSync(security_->signOutEverywhere());
    EXPECT_EQ(sessionEnds_, 1);
}

TEST_F(AccountSecurityModelTest, ErrorMessageFollowsTheAppLanguageOfTheMoment) {
    const std::pair<AppLanguage, const char*> cases[] = {
        {AppLanguage::Indonesian, "Terjadi kesalahan di pihak kami. Silakan coba lagi."},
        {AppLanguage::English, "Something went wrong on our side. Please try again."},
    };
    // The same internal_error is scripted again each round, so only the language chosen before the
    // load can change the text.
    for (const auto& [language, expected] : cases) {
        chooseAppLanguage(language);
        service_->scriptFault(
            "GET", QStringLiteral("/v1/devices"),
            standin::StandInFault::error(500, QStringLiteral("internal_error"), QStringLiteral("x")));
        runSync(security_->load());
        EXPECT_EQ(security_->errorMessage(), QString::fromUtf8(expected))
            << language.rawValue().toStdString();
    }
}

// Destroys the model while each operation waits for its response; the operation must still finish
// without touching the model.
TEST_F(AccountSecurityModelTest, OperationsOutliveADestroyedModel) {
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        std::function<QCoro::Task<void>(AccountSecurityModel&)> operation;
    };
    const QList<Case> cases = {
        {"load", "GET", QStringLiteral("/v1/devices"),
         [](AccountSecurityModel& model) { return model.load(); }},
        {"revoke", "DELETE", QStringLiteral("/v1/devices/A-1"),
         [](AccountSecurityModel& model) {
             return model.revoke(APIDevice::fromJson(device(QStringLiteral("A-1"), false)));
         }},
        {"sign out everywhere", "POST", QStringLiteral("/v1/devices/sign-out-all"),
         [](AccountSecurityModel& model) { return model.signOutEverywhere(); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        service_->scriptFault(testCase.method, testCase.path, standin::StandInFault::delay(100));
        // This reference dangles after the reset below, so the operation has to be invoked before
        // then.
        AccountSecurityModel& target = *security_;
        auto task = TaskHandle<void>::start(
            [&target, operation = testCase.operation](CancellationToken) { return operation(target); });
        // Seeing the request arrive proves the operation has started and is suspended, not merely
        // queued.
        ASSERT_TRUE(test::spinUntil([&] { return requestCount(testCase.method, testCase.path) == 1; }));
        security_.reset();
        ASSERT_TRUE(test::spinUntil([&] { return task.isFinished(); }));
        // Matters most for signing out everywhere, which would end the session if the model still
        // existed.
        EXPECT_EQ(sessionEnds_, 0);
        // The next case needs a live model. This closure only counts, so the account stays signed
        // in across cases.
        security_ = std::make_unique<AccountSecurityModel>(
            client_, QStringLiteral("C-3"), [this] { return coordinator().validAccessToken(); },
            [this]() -> QCoro::Task<void> {
                ++sessionEnds_;
                co_return;
            },
            userDefaults_);
    }
}

TEST(AccountSecurityDiagnoseTest, LogCodes) {
    // Taking the error by value with its own type lets make_exception_ptr store exactly that type
    // for diagnose to tell apart.
    const auto of = [](auto error) { return AccountSecurityModel::diagnose(std::make_exception_ptr(error)); };
    EXPECT_EQ(of(APIError::transport(QStringLiteral("down"))), QStringLiteral("code=transport"));
    EXPECT_EQ(of(APIError::api(APIErrorCode::rateLimited, QStringLiteral("x"), true)),
              QStringLiteral("code=rate_limited"));
    // An exception that is not an APIError gets the general code, and its text "x" stays out of
    // the result.
    EXPECT_EQ(of(std::runtime_error("x")), QStringLiteral("code=unexpected"));
}

// MARK: connector linking

class ConnectorConnectServiceTest : public test::AccountStandInFixture {
protected:
    void SetUp() override {
        AccountStandInFixture::SetUp();
        seedStoredSession(600);
        token_ = store_->session->accessToken;
        // The browser follows the service's redirect to the provider, which sends it back with a code.
        browser_->onOpen = [this](const QUrl& url) {
            const auto state = URLQueryItems::parse(url).firstValue(QStringLiteral("state"));
            // Only records the URL, leaving each test to choose when, or whether, to deliver it.
            // An override replaces the state taken from the opened page.
            callback_ = QUrl(QStringLiteral("corvel://connector/callback?code=standin-code&state=") +
                             (stateOverride_ ? *stateOverride_ : state.value_or(QString())));
        };
    }

    TaskHandle<APIConnector> connect() {
        return TaskHandle<APIConnector>::start([this](CancellationToken token) {
            return service().connect(QStringLiteral("google-calendar"), token_, token);
        });
    }
    // Built on first use, so a test can install its own connector_ beforehand and connect() will
    // use that one.
    ConnectorConnectService& service() {
        if (!connector_)
            connector_ = std::make_unique<ConnectorConnectService>(
                client_, BrowserCallbackSession(&router_, browser_), service_->baseURL());
        return *connector_;
    }

    // Declaration order matters from here on: the router takes the clock and the activity source,
    // and connector_ holds the router's address. Members are destroyed in reverse, so connector_
    // goes first.
    std::shared_ptr<ManualClock> routerClock_ = std::make_shared<ManualClock>();
    ApplicationActivitySource activity_;
    URLCallbackRouter router_{QStringLiteral("corvel"), routerClock_, &activity_};
    std::shared_ptr<test::RecordingURLOpener> browser_ = std::make_shared<test::RecordingURLOpener>();
    std::unique_ptr<ConnectorConnectService> connector_;
    QString token_;
    // Empty until the browser has been asked to open a page, which is what the tests spin on.
    QUrl callback_;
    std::optional<QString> stateOverride_;
};

TEST_F(ConnectorConnectServiceTest, CompletesWithTheEchoedState) {
    auto linking = connect();
    ASSERT_TRUE(test::spinUntil([&] { return !callback_.isEmpty(); }));
    const auto start =
        service_->requestsTo("GET", QStringLiteral("/v1/connectors/google-calendar/connect/start"));
    ASSERT_EQ(start.size(), 1);
    // Compared fully decoded, so the check does not depend on how the URI was escaped in the
    // query.
    EXPECT_EQ(start.value(0).queryItems().queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              QStringLiteral("corvel://connector/callback"));
    EXPECT_TRUE(router_.deliver(callback_));
    const APIConnector connector = runSync(linking.result());
    EXPECT_EQ(connector.id, QStringLiteral("google-calendar"));
    EXPECT_TRUE(connector.connected);
}

TEST_F(ConnectorConnectServiceTest, AnotherStateEchoedByTheServiceFails) {
    stateOverride_ = QStringLiteral("SOMETHING-ELSE");
    auto linking = connect();
    ASSERT_TRUE(test::spinUntil([&] { return !callback_.isEmpty(); }));
    EXPECT_TRUE(router_.deliver(callback_)); // any state is accepted by the callback itself
    // Returning a connector reaches FAIL, and an exception of another type leaves the catch
    // unmatched, so either outcome fails the test.
    try {
        runSync(linking.result());
        FAIL();
    } catch (const BrowserCallbackError& error) {
        EXPECT_EQ(error.kind(), BrowserCallbackError::Kind::stateMismatch);
    }
    // The one POST shows that the mismatch is raised after the completion was sent, not on
    // receiving the callback.
    EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/connectors/google-calendar/connect/complete")), 1);
}

TEST_F(ConnectorConnectServiceTest, CallbackWithoutACodeSendsNoCompletion) {
    auto linking = connect();
    ASSERT_TRUE(test::spinUntil([&] { return !callback_.isEmpty(); }));
    // The router accepts this callback because it matches the awaited address; the absent code is
    // noticed later, by the waiting link.
    EXPECT_TRUE(router_.deliver(QUrl(QStringLiteral("corvel://connector/callback?error=denied&state=x"))));
    try {
        runSync(linking.result());
        FAIL();
    } catch (const BrowserCallbackError& error) {
        EXPECT_EQ(error.kind(), BrowserCallbackError::Kind::missingCode);
    }
    EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/connectors/google-calendar/connect/complete")), 0);
}

TEST_F(ConnectorConnectServiceTest, InsecureProviderPageIsNotOpened) {
    // Installed before connect() so that service() keeps it. With an https base URL the provider
    // page is refused with an APIError before the opener is called.
    connector_ =
        std::make_unique<ConnectorConnectService>(client_, BrowserCallbackSession(&router_, browser_),
                                                  QUrl(QStringLiteral("https://api.corvel.test/v1")));
    EXPECT_THROW(runSync(connect().result()), APIError);
    EXPECT_TRUE(browser_->opened.isEmpty());
}

TEST_F(ConnectorConnectServiceTest, AReleasedServiceStillFinishesTheLink) {
    auto linking = connect();
    ASSERT_TRUE(test::spinUntil([&] { return !callback_.isEmpty(); }));
    // The link is now waiting for its callback, so it must own what it needs to send the
    // completion without the service object.
    connector_.reset();
    EXPECT_TRUE(router_.deliver(callback_));
    EXPECT_TRUE(runSync(linking.result()).connected);
}

} // namespace
} // namespace corvel
