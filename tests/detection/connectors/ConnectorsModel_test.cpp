#include "account/BrowserCallbackError.h"
#include "account/BrowserCallbackSession.h"
#include "account/ConnectorConnectService.h"
#include "account/RecordingURLOpener.h"
#include "account/URLCallbackRouter.h"
#include "account/URLQueryItems.h"
#include "api/APIError.h"
#include "api/LiveCorvelAPIClient.h"
#include "detection/connectors/ConnectorsModel.h"
#include "foundation/AppTelemetry.h"
#include "foundation/UserDefaults.h"
#include "platform/ApplicationActivitySource.h"
#include "standin/StandInFault.h"
#include "standin/StandInService.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/SharedTelemetryOverride.h"
#include "support/StandInSignIn.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

using corvel::ConnectorDestination;
using corvel::ConnectorsModel;
using corvel::MeetingConnector;
using Availability = MeetingConnector::Availability;

namespace {

const QString kCalendar = QStringLiteral("google-calendar");
const QString kNotion = QStringLiteral("notion");

// The stand-in service with its two connectors (the calendar, not linked; Notion, linked with two
// destinations), a live client, and a token provider the test can hold or sign out.
class ConnectorsModelTest : public ::testing::Test {
protected:
    // The service has to listen before the client is configured, because the client's
    // configuration is built from the service's base URL. If listening fails, the fatal assertion
    // leaves SetUp and the test body does not run.
    void SetUp() override {
        service_ = std::make_unique<corvel::standin::StandInService>();
        ASSERT_TRUE(service_->listen());
        network_ = std::make_unique<QNetworkAccessManager>();
        client_ = std::make_shared<corvel::LiveCorvelAPIClient>(
            corvel::APIConfiguration(service_->baseURL(), service_->origin()), network_.get());
        token_ = corvel::test::signInDemoAccount(*service_).accessToken;
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        // The browser goes to the provider and comes back with a code and the state it was given.
        browser_->onOpen = [this](const QUrl& url) {
            const auto state = corvel::URLQueryItems::parse(url).firstValue(QStringLiteral("state"));
            // The callback is only stored here. A test that wants the link to succeed passes it to
            // router_.deliver, and one that wants it abandoned leaves it alone. A URL without a
            // state gives a callback with an empty state value.
            callback_ = QUrl(QStringLiteral("corvel://connector/callback?code=standin-code&state=") +
                             state.value_or(QString()));
        };
    }

    // The model goes first, while the service, client and router it works with still exist. The
    // predicate stays false, so spinUntil runs to its full limit of 50 and gives work still under
    // way time to end before the fixture's members are destroyed.
    void TearDown() override {
        model_.reset();
        corvel::test::spinUntil([] { return false; }, 50);
    }

    // Built on first use, so a test can change the service's data beforehand. The switch counts
    // only in the call that builds the model: later calls return the same model whatever they
    // pass, so a test must reset model_ before it asks for the other setting.
    ConnectorsModel& model(bool calendarEnabled = true) {
        if (!model_) {
            model_ = std::make_unique<ConnectorsModel>(
                client_, tokenProvider(),
                [this] {
                    // Each call makes a new connect service and session, but they share the
                    // fixture's router and opener. That is how a callback given to router_ reaches
                    // the flow the model started.
                    return std::make_shared<corvel::ConnectorConnectService>(
                        client_, corvel::BrowserCallbackSession(&router_, browser_), service_->baseURL());
                },
                calendarEnabled, 2, 30, defaults_);
        }
        return *model_;
    }

    ConnectorsModel::TokenProvider tokenProvider() {
        return [this]() -> QCoro::Task<QString> {
            // Counted before the wait, so a test that sees the count rise knows that an operation
            // has reached the hold. The signed-out flag and the token are read after the wait, so
            // a held operation gets what is set when it is released.
            ++tokenRequests_;
            while (holdTokens_) {
                co_await holdClock_.sleep(1);
            }
            if (signedOut_) {
                throw corvel::APIError::notAuthenticated();
            }
            // A copy: g++ 12 moves from a member named in co_return, which would leave the next
            // request without a token.
            const QString token = token_;
            co_return token;
        };
    }
    // The flag must fall before the clock moves. A loop woken with the flag still up would go back
    // to sleep, and nothing here advances the clock a second time. The step of 1 matches the sleep
    // in tokenProvider.
    void releaseTokens() {
        holdTokens_ = false;
        holdClock_.advance(1);
    }

    int requests(const QByteArray& method, const QString& path) const {
        return static_cast<int>(service_->requestsTo(method, path).size());
    }
    // The result points at an element of the list that connectors() gives, so look it up again
    // after each operation instead of keeping it. It is null when no row has the id, and model_
    // must already be built.
    const MeetingConnector* connector(const QString& id) const {
        for (const MeetingConnector& c : model_->connectors()) {
            if (c.id == id) {
                return &c;
            }
        }
        return nullptr;
    }
    // Changes the service's data only: the calendar's row becomes linked, gets an account label
    // and takes over Notion's destinations. The model knows nothing of this until it refreshes.
    void addNotionToCatalogue() {
        // The app's catalogue holds the calendar only; the stand-in's Notion rows serve the
        // destination tests through a calendar linked by the service.
        for (QJsonObject& row : service_->data().connectors) {
            if (row.value(QStringLiteral("id")).toString() == kCalendar) {
                row.insert(QStringLiteral("connected"), true);
                row.insert(QStringLiteral("account_label"), QStringLiteral("demo@corvel.test"));
            }
        }
        service_->data().destinations.insert(kCalendar, service_->data().destinations.value(kNotion));
    }

    // Members are destroyed from the last to the first, so the order of declaration matters: the
    // model goes before the browser, router and client, and the network manager outlives this
    // reference to the client that was given its raw pointer.
    std::unique_ptr<corvel::standin::StandInService> service_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<corvel::LiveCorvelAPIClient> client_;
    corvel::UserDefaults defaults_;
    QString token_;
    bool signedOut_ = false;
    bool holdTokens_ = false;
    int tokenRequests_ = 0;
    corvel::ManualClock holdClock_;
    // Separate from holdClock_, so releasing held tokens does not move the time a browser flow has
    // been waiting, and ending a browser flow does not wake a held token.
    std::shared_ptr<corvel::ManualClock> routerClock_ = std::make_shared<corvel::ManualClock>();
    corvel::ApplicationActivitySource activity_;
    // Built from routerClock_ and the address of activity_, so both must be declared above it.
    corvel::URLCallbackRouter router_{QStringLiteral("corvel"), routerClock_, &activity_};
    std::shared_ptr<corvel::test::RecordingURLOpener> browser_ =
        std::make_shared<corvel::test::RecordingURLOpener>();
    // Empty until the opener has been called. Tests wait for it to fill to know that a connect has
    // reached the browser step.
    QUrl callback_;
    std::unique_ptr<ConnectorsModel> model_;
};

TEST_F(ConnectorsModelTest, StartsWithTheGatedCatalogue) {
    // The calendar starts as coming soon even with the switch on, because nothing has been asked
    // of the service yet.
    for (const bool enabled : {false, true}) {
        // Without this the second round would get the first round's model back, still built with
        // the switch off.
        model_.reset();
        model(enabled);
        ASSERT_EQ(model_->connectors().size(), 1);
        EXPECT_EQ(model_->connectors().front().availability, Availability::comingSoon);
        EXPECT_FALSE(model_->isLoading());
        EXPECT_EQ(model_->errorMessage(), std::nullopt);
        EXPECT_TRUE(model_->destinations().isEmpty());
        EXPECT_TRUE(model_->busyConnectorIDs().isEmpty());
        // The same 30 that model() passes to the constructor.
        EXPECT_EQ(model_->deliveryPollLimit(), 30);
    }
}

TEST_F(ConnectorsModelTest, RefreshReconcilesAndGates) {
    addNotionToCatalogue();
    corvel::test::runSync(model(true).refresh());
    EXPECT_EQ(connector(kCalendar)->availability, Availability::connected);
    EXPECT_EQ(connector(kCalendar)->accountLabel, QStringLiteral("demo@corvel.test"));
    EXPECT_FALSE(model_->isLoading());

    // The switch off: the linked calendar still shows as coming soon, and its destinations go.
    model_.reset();
    // The service's rows are the same as in the first half, so the different result comes from the
    // switch alone.
    model(false);
    corvel::test::runSync(model_->refresh());
    EXPECT_EQ(connector(kCalendar)->availability, Availability::comingSoon);
    EXPECT_EQ(connector(kCalendar)->accountLabel, std::nullopt);
    EXPECT_TRUE(model_->connected().isEmpty());
}

TEST_F(ConnectorsModelTest, RefreshFailureIsShownAndLogged) {
    corvel::test::LogCapture logs;
    service_->scriptFault(
        "GET", QStringLiteral("/v1/connectors"),
        corvel::standin::StandInFault::error(500, QStringLiteral("internal_error"), QStringLiteral("Down")));
    corvel::test::runSync(model().refresh());
    ASSERT_TRUE(model_->errorMessage().has_value());
    EXPECT_EQ(logs.matching(QStringLiteral("Connector refresh failed: ")).size(), 1);
    EXPECT_FALSE(model_->isLoading());

    // Cancelled: no text, no line.
    logs.clear();
    corvel::CancellationSource cancellation;
    cancellation.cancel();
    // The text of the first failure is still up at this point. The refresh is cancelled before it
    // starts and must neither replace that text nor clear it, which is why the comparison is with
    // the old value and not with nullopt.
    const std::optional<QString> before = model_->errorMessage();
    corvel::test::runSync(model_->refresh(cancellation.token()));
    EXPECT_EQ(model_->errorMessage(), before);
    EXPECT_TRUE(logs.matching(QStringLiteral("Connector refresh failed")).isEmpty());
    EXPECT_FALSE(model_->isLoading());
}

TEST_F(ConnectorsModelTest, ConnectRunsTheBrowserFlowThenLoadsDestinations) {
    // The override has to stand before shared() is configured, since the events are read back
    // through the override's client.
    const corvel::test::SharedTelemetryOverride telemetry;
    corvel::AppTelemetry::shared().configure(true);
    // Only destinations are added. The calendar stays unlinked at the service, so the connected
    // state seen later is the work of the flow itself.
    service_->data().destinations.insert(kCalendar, service_->data().destinations.value(kNotion));
    model(true);
    // A copy, so both connects below get the same row whatever the model does to its list
    // meanwhile. The row still says coming soon: with the switch on, connect needs no refresh
    // before it.
    const MeetingConnector calendar = model_->connectors().front();
    // Run in the background, because the connect cannot finish until the callback is delivered
    // further down.
    auto linking = corvel::test::startTask(model_->connect(calendar));
    ASSERT_TRUE(corvel::test::spinUntil([&] { return !callback_.isEmpty(); }));
    EXPECT_TRUE(model_->busyConnectorIDs().contains(kCalendar));
    // A second connect while the browser is open returns at once.
    auto second = corvel::test::startTask(model_->connect(calendar));
    ASSERT_TRUE(corvel::test::spinUntil([&] { return second->done(); }));
    EXPECT_EQ(browser_->opened.size(), 1);

    // The callback carries the state of the waiting flow, so the router accepts it and the first
    // connect goes on to its end.
    EXPECT_TRUE(router_.deliver(callback_));
    ASSERT_TRUE(corvel::test::spinUntil([&] { return linking->done(); }));
    EXPECT_EQ(connector(kCalendar)->availability, Availability::connected);
    EXPECT_EQ(connector(kCalendar)->accountLabel, QStringLiteral("demo@corvel.test"));
    EXPECT_TRUE(model_->busyConnectorIDs().isEmpty());
    EXPECT_EQ(model_->destinations().value(kCalendar).size(), 2);
    QStringList names;
    for (const auto& event : telemetry.client().events) {
        names.append(event.name + QLatin1Char(':') + event.parameters.value(QStringLiteral("connector")));
    }
    // The id google-calendar is written google_calendar in the event's parameter. The whole list
    // is compared, so the second connect must have added no event of its own.
    EXPECT_EQ(names, (QStringList{"connector_connect_started:google_calendar",
                                  "connector_connect_completed:google_calendar"}));
}

TEST_F(ConnectorsModelTest, GatedConnectDoesNothingAtAll) {
    const corvel::test::SharedTelemetryOverride telemetry;
    corvel::AppTelemetry::shared().configure(true);
    MeetingConnector linked = model(false).connectors().front();
    // The row is made to look connectable, so what stops the connect is the model's switch and not
    // the availability of the row it is handed.
    linked.availability = Availability::connectable;
    // A spy catches a busy mark that is set and cleared again within the call, which a look at
    // busyConnectorIDs() afterwards would miss.
    const QSignalSpy busy(model_.get(), &ConnectorsModel::busyConnectorIDsChanged);
    corvel::test::runSync(model_->connect(linked));
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(tokenRequests_, 0);
    EXPECT_TRUE(telemetry.client().events.isEmpty());
    EXPECT_TRUE(browser_->opened.isEmpty());
}

// One model goes through three failures in turn, and the order matters: the abandoned flow must
// come first, because its check for no message would fail once the refusal has put one up.
TEST_F(ConnectorsModelTest, ConnectFailuresByCause) {
    const corvel::test::SharedTelemetryOverride telemetry;
    corvel::AppTelemetry::shared().configure(true);
    corvel::test::LogCapture logs;
    model(true);
    const MeetingConnector calendar = model_->connectors().front();

    // Abandoned in the browser: nothing to tell.
    auto abandoned = corvel::test::startTask(model_->connect(calendar));
    ASSERT_TRUE(corvel::test::spinUntil([&] { return !callback_.isEmpty(); }));
    // No callback is delivered. Moving the router's clock on by 301 is what ends the wait, and the
    // model treats that end like a cancellation, without a message or a failure line.
    routerClock_->advance(301);
    ASSERT_TRUE(corvel::test::spinUntil([&] { return abandoned->done(); }));
    EXPECT_EQ(model_->errorMessage(), std::nullopt);
    EXPECT_TRUE(logs.matching(QStringLiteral("connector.connect_failed")).isEmpty());
    EXPECT_TRUE(model_->busyConnectorIDs().isEmpty());

    // Refused by the service with a code: logged with its cause, shown, counted.
    service_->scriptFault(
        "GET", QStringLiteral("/v1/connectors/google-calendar/connect/start"),
        corvel::standin::StandInFault::error(409, QStringLiteral("conflict"), QStringLiteral("No")));
    // This can run straight to its end: the start request itself is refused, so there is no
    // browser step to wait for.
    corvel::test::runSync(model_->connect(calendar));
    // The service's code conflict is logged as api_conflict, the code behind an api_ prefix.
    EXPECT_EQ(logs.matching(QStringLiteral("connector.connect_failed")),
              (QStringList{"connector.connect_failed id=google-calendar cause=api_conflict"}));
    EXPECT_TRUE(model_->errorMessage().has_value());
    EXPECT_EQ(telemetry.client().events.last().name, QStringLiteral("connector_connect_failed"));

    // Signed out: the token's failure is the connect's.
    logs.clear();
    signedOut_ = true;
    corvel::test::runSync(model_->connect(calendar));
    // The missing sign-in carries no service code, so the cause falls back to the name of the
    // error's type. The capture was cleared above, so the list holds this attempt's line alone.
    EXPECT_EQ(logs.matching(QStringLiteral("connector.connect_failed")),
              (QStringList{"connector.connect_failed id=google-calendar cause=APIError"}));
    EXPECT_TRUE(model_->busyConnectorIDs().isEmpty());
    EXPECT_EQ(connector(kCalendar)->availability, Availability::comingSoon);
}

TEST_F(ConnectorsModelTest, DiagnosisNamesTheCause) {
    // The error is taken by its own type, so the exception pointer holds exactly that type and
    // diagnose has to recognise it from the pointer alone.
    const auto of = [](auto error) { return ConnectorsModel::diagnose(std::make_exception_ptr(error)); };
    EXPECT_EQ(of(corvel::BrowserCallbackError::cancelled()), QStringLiteral("callback_cancelled"));
    EXPECT_EQ(of(corvel::BrowserCallbackError::stateMismatch()), QStringLiteral("callback_state_mismatch"));
    EXPECT_EQ(of(corvel::BrowserCallbackError::missingState()), QStringLiteral("callback_missing_state"));
    EXPECT_EQ(of(corvel::BrowserCallbackError::missingCode()), QStringLiteral("callback_missing_code"));
    EXPECT_EQ(of(corvel::BrowserCallbackError::failed(QStringLiteral("no browser"))),
              QStringLiteral("callback_failed(no browser)"));
    // A service code is spelled in snake case behind api_, so connectorReauthRequired becomes
    // api_connector_reauth_required. The message and the flag beside it leave no trace in the
    // result.
    EXPECT_EQ(
        of(corvel::APIError::api(corvel::APIErrorCode::connectorReauthRequired, QStringLiteral("x"), false)),
        QStringLiteral("api_connector_reauth_required"));
    EXPECT_EQ(of(corvel::APIError::transport(QStringLiteral("down"))), QStringLiteral("APIError"));
    // An error of a foreign type is named by its type without the namespace, so std::runtime_error
    // gives runtime_error.
    EXPECT_EQ(of(std::runtime_error("x")), QStringLiteral("runtime_error"));
}

TEST_F(ConnectorsModelTest, DisconnectUnlinksAndDropsDestinations) {
    corvel::test::LogCapture logs;
    addNotionToCatalogue();
    corvel::test::runSync(model(true).refresh());
    // The destinations must be there first, or the check that the unlink drops them would pass
    // without proving anything.
    corvel::test::runSync(model_->loadDestinations(kCalendar, false));
    ASSERT_EQ(model_->destinations().value(kCalendar).size(), 2);

    corvel::test::runSync(model_->disconnect(*connector(kCalendar)));
    EXPECT_EQ(requests("DELETE", QStringLiteral("/v1/connectors/google-calendar")), 1);
    EXPECT_EQ(connector(kCalendar)->availability, Availability::connectable);
    EXPECT_EQ(connector(kCalendar)->accountLabel, std::nullopt);
    // Asks for the key and not for the value: an entry with an empty list would mean loaded but
    // empty, and value() cannot tell that from no entry.
    EXPECT_FALSE(model_->destinations().contains(kCalendar));

    // The service refuses the next unlink: the refusal is logged and shown.
    service_->scriptFault("DELETE", QStringLiteral("/v1/connectors/google-calendar"),
                          corvel::standin::StandInFault::error(404, QStringLiteral("connector_not_connected"),
                                                               QStringLiteral("Not connected")));
    // The row already shows connectable, yet disconnect still asks the service and reports its 404
    // as a failure.
    corvel::test::runSync(model_->disconnect(*connector(kCalendar)));
    EXPECT_EQ(logs.matching(QStringLiteral("Disconnecting google-calendar failed: ")).size(), 1);
    EXPECT_TRUE(model_->errorMessage().has_value());
    EXPECT_TRUE(model_->busyConnectorIDs().isEmpty());
}

TEST_F(ConnectorsModelTest, DestinationsLoadOnceUnlessForcedAndOverlappingLoadsShareARequest) {
    addNotionToCatalogue();
    corvel::test::runSync(model(true).refresh());
    const QString path = QStringLiteral("/v1/connectors/google-calendar/destinations");

    auto first = corvel::test::startTask(model_->loadDestinations(kCalendar, false));
    // Forced, but begun while the first load is still running, so it joins that request instead of
    // sending its own. The service therefore counts one request for the two calls.
    auto second = corvel::test::startTask(model_->loadDestinations(kCalendar, true));
    ASSERT_TRUE(corvel::test::spinUntil([&] { return first->done() && second->done(); }));
    EXPECT_EQ(requests("GET", path), 1);
    // The second row is taken from the result itself, so the comparison checks the first row
    // exactly and the length: a list of one or of three would not match.
    const QList<ConnectorDestination> expected{
        {QStringLiteral("db-1"), QStringLiteral("Team notes"), ConnectorDestination::Kind::other},
        model_->destinations().value(kCalendar).value(1)};
    EXPECT_EQ(model_->destinations().value(kCalendar), expected);

    // An empty list counts as loaded; forcing asks again.
    service_->data().destinations.insert(kCalendar, {});
    corvel::test::runSync(model_->loadDestinations(kCalendar, true));
    EXPECT_TRUE(model_->destinations().contains(kCalendar));
    EXPECT_TRUE(model_->destinations().value(kCalendar).isEmpty());
    corvel::test::runSync(model_->loadDestinations(kCalendar, false));
    // One request came from the shared load and one from the forced load that found nothing. The
    // unforced load in between sees the empty entry and adds none, so the count stays at 2 until
    // the next forced load makes it 3.
    EXPECT_EQ(requests("GET", path), 2);
    corvel::test::runSync(model_->loadDestinations(kCalendar, true));
    EXPECT_EQ(requests("GET", path), 3);
}

TEST_F(ConnectorsModelTest, ReauthRefusalOfDestinationsMarksTheConnectorWithoutALogLine) {
    corvel::test::LogCapture logs;
    addNotionToCatalogue();
    corvel::test::runSync(model(true).refresh());
    // Fills the entry that the refusal must later remove. The load after it has to be forced,
    // since this one makes an unforced load return without a request.
    corvel::test::runSync(model_->loadDestinations(kCalendar, false));
    service_->scriptFault("GET", QStringLiteral("/v1/connectors/google-calendar/destinations"),
                          corvel::standin::StandInFault::error(401,
                                                               QStringLiteral("connector_reauth_required"),
                                                               QStringLiteral("Sign in to Google again")));
    corvel::test::runSync(model_->loadDestinations(kCalendar, true));
    EXPECT_EQ(connector(kCalendar)->availability, Availability::needsReauth);
    // Unlike a disconnect, a needed sign-in keeps the account's label while the destinations go.
    EXPECT_EQ(connector(kCalendar)->accountLabel, QStringLiteral("demo@corvel.test"));
    EXPECT_FALSE(model_->destinations().contains(kCalendar));
    EXPECT_TRUE(model_->errorMessage().has_value());
    // The client logs the refusal itself; the model adds no line of its own.
    EXPECT_TRUE(logs.matching(QStringLiteral("Loading google-calendar destinations failed")).isEmpty());
}

TEST_F(ConnectorsModelTest, ResetDuringAHeldRefreshLeavesTheSignedOutCatalogue) {
    addNotionToCatalogue();
    model(true);
    holdTokens_ = true;
    auto refresh = corvel::test::startTask(model_->refresh());
    // No refresh has run before in this test, so a count of 1 means that the held one has asked
    // for its token and is waiting.
    ASSERT_TRUE(corvel::test::spinUntil([&] { return tokenRequests_ == 1; }));
    EXPECT_TRUE(model_->isLoading());

    model_->reset();
    // The reset does not end the held refresh, so the loading mark stays until that refresh
    // finishes.
    EXPECT_TRUE(model_->isLoading());
    releaseTokens();
    ASSERT_TRUE(corvel::test::spinUntil([&] { return refresh->done(); }));

    EXPECT_FALSE(model_->isLoading());
    ASSERT_EQ(model_->connectors().size(), 1);
    // The service lists the calendar as linked, so a late answer applied after the reset would
    // show up here as connected.
    EXPECT_EQ(model_->connectors().front().availability, Availability::comingSoon);
    EXPECT_EQ(model_->connectors().front().accountLabel, std::nullopt);
    EXPECT_EQ(model_->errorMessage(), std::nullopt);
}

TEST_F(ConnectorsModelTest, ResetDropsTheFailuresOfOperationsBegunBefore) {
    addNotionToCatalogue();
    corvel::test::runSync(model(true).refresh());
    holdTokens_ = true;
    // Set before the operations start and read after the hold, so all three fail with
    // notAuthenticated once released, which is after the reset.
    signedOut_ = true;
    auto refresh = corvel::test::startTask(model_->refresh());
    auto unlink = corvel::test::startTask(model_->disconnect(*connector(kCalendar)));
    auto load = corvel::test::startTask(model_->loadDestinations(kCalendar, true));
    // One token went to the first refresh and three are asked for by the held operations, which
    // makes 4. Resetting earlier could come before one of them had begun to wait.
    ASSERT_TRUE(corvel::test::spinUntil([&] { return tokenRequests_ == 4; }));
    model_->reset();
    releaseTokens();
    ASSERT_TRUE(corvel::test::spinUntil([&] { return refresh->done() && unlink->done() && load->done(); }));
    EXPECT_EQ(model_->errorMessage(), std::nullopt);
    EXPECT_TRUE(model_->busyConnectorIDs().isEmpty());
    EXPECT_FALSE(model_->isLoading());
    EXPECT_EQ(model_->connectors().front().availability, Availability::comingSoon);
}

TEST_F(ConnectorsModelTest, ModelDestroyedWhileOperationsWait) {
    addNotionToCatalogue();
    corvel::test::runSync(model(true).refresh());
    holdTokens_ = true;
    auto refresh = corvel::test::startTask(model_->refresh());
    auto load = corvel::test::startTask(model_->loadDestinations(kCalendar, true));
    auto unlink = corvel::test::startTask(model_->disconnect(*connector(kCalendar)));
    ASSERT_TRUE(corvel::test::spinUntil([&] { return tokenRequests_ == 4; }));
    // With the model gone there is no state left to inspect. What counts is that the three waiting
    // operations still run to their end after the release.
    model_.reset();
    releaseTokens();
    ASSERT_TRUE(corvel::test::spinUntil([&] { return refresh->done() && load->done() && unlink->done(); }));
}

} // namespace
