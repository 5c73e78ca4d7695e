#include "account/BrowserCallbackSession.h"
#include "account/ConnectorConnectService.h"
#include "account/URLCallbackRouter.h"
#include "account/URLQueryItems.h"
#include "api/LiveCorvelAPIClient.h"
#include "detection/connectors/ConnectorsModel.h"
#include "foundation/UserDefaults.h"
#include "platform/ApplicationActivitySource.h"
#include "platform/ExternalURLOpener.h"
#include "standin/StandInService.h"
#include "support/AccessibilityWalk.h"
#include "support/Coro.h"
#include "support/ManualClock.h"
#include "support/StandInSignIn.h"

#include "../DesignTestSupport.h"

#include "ui/design/CorvelButton.h"
#include "ui/settings/ConnectorSettingsSection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>

namespace corvel {
namespace {

using test::spinUntil;
using Availability = MeetingConnector::Availability;

const QString kSettingsCalendar = QStringLiteral("google-calendar");

// The browser: keeps what it is asked to open and tells the test.
class ConnectorSettingsBrowser final : public ExternalURLOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        // The hook runs before open returns, so what it stores is ready once the call is over.
        // Calling an empty std::function would throw, hence the check.
        if (onOpen) {
            onOpen(url);
        }
        return true;
    }
    QList<QUrl> opened;
    std::function<void(const QUrl&)> onOpen;
};

// The connectors page over the real connectors model on the stand-in, with a browser that records
// what it opens and comes back through the app's callback router.
class ConnectorSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_unique<standin::StandInService>();
        // The client below takes its base URL from the service, so listening comes first. A
        // failure here skips the test body, but TearDown still runs and copes with the null host_
        // and model_.
        ASSERT_TRUE(service_->listen());
        network_ = std::make_unique<QNetworkAccessManager>();
        client_ = std::make_shared<LiveCorvelAPIClient>(
            APIConfiguration(service_->baseURL(), service_->origin()), network_.get());
        token_ = test::signInDemoAccount(*service_).accessToken;
        // The tests compare English texts such as "Connect", so the language is fixed here and not
        // left to the machine.
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        // Only prepares the callback and delivers nothing. The state is copied from the opened URL
        // so that the callback belongs to the attempt that opened it; a URL without one gives an
        // empty state.
        browser_->onOpen = [this](const QUrl& url) {
            const auto state = URLQueryItems::parse(url).firstValue(QStringLiteral("state"));
            callback_ = QUrl(QStringLiteral("corvel://connector/callback?code=standin-code&state=") +
                             state.value_or(QString()));
        };
    }

    void TearDown() override {
        // The section was built on a reference to the model, so the host showing it goes first.
        host_.reset();
        model_.reset();
        // The condition is never true, so this simply runs the event loop for the whole limit.
        // Work left over from the model gets its turn while the client, network and service still
        // exist.
        spinUntil([] { return false; }, 50);
    }

    ConnectorSettingsSection& open(bool calendarEnabled) {
        const QString token = token_;
        model_ = std::make_unique<ConnectorsModel>(
            client_, [token]() -> QCoro::Task<QString> { co_return token; },
            [this] {
                // Each service made here shares the fixture's router and browser, which is why a
                // callback given to router_ can reach the attempt in progress.
                return std::make_shared<ConnectorConnectService>(
                    client_, BrowserCallbackSession(&router_, browser_), service_->baseURL());
            },
            calendarEnabled, 2, 30, defaults_);
        host_ = std::make_unique<test::Host>(false);
        auto* section = host_->place(new ConnectorSettingsSection(*model_, defaults_), QSize(600, 300));
        host_->show();
        return *section;
    }

    // Members are destroyed in reverse order, so the declarations run from what is used to what
    // uses it: network_ before the client_ that holds its raw pointer, activity_ before router_,
    // and the model and host last.
    std::unique_ptr<standin::StandInService> service_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<LiveCorvelAPIClient> client_;
    UserDefaults defaults_;
    QString token_;
    std::shared_ptr<ManualClock> routerClock_ = std::make_shared<ManualClock>();
    ApplicationActivitySource activity_;
    URLCallbackRouter router_{QStringLiteral("corvel"), routerClock_, &activity_};
    std::shared_ptr<ConnectorSettingsBrowser> browser_ = std::make_shared<ConnectorSettingsBrowser>();
    QUrl callback_;
    std::unique_ptr<ConnectorsModel> model_;
    std::unique_ptr<test::Host> host_;
};

TEST_F(ConnectorSettingsTest, ConnectCancelConnectAndDisconnectWithTheCalendarOn) {
    ConnectorSettingsSection& section = open(true);
    ASSERT_TRUE(spinUntil([&] { return section.control(kSettingsCalendar) != nullptr; }));
    EXPECT_EQ(section.control(kSettingsCalendar)->text(), "Connect");
    EXPECT_THAT(test::accessibilityFaults(section), ::testing::IsEmpty());

    // Back in the app without finishing in the browser: the button returns, no error line.
    section.control(kSettingsCalendar)->click();
    ASSERT_TRUE(spinUntil([&] { return !callback_.isEmpty(); }));
    EXPECT_EQ(section.control(kSettingsCalendar), nullptr) << "busy: no control";
    // No real time passes: moving the router's clock ends the wait. The callback prepared for this
    // attempt is never delivered.
    routerClock_->advance(301);
    ASSERT_TRUE(spinUntil([&] { return model_->busyConnectorIDs().isEmpty(); }));
    ASSERT_NE(section.control(kSettingsCalendar), nullptr);
    EXPECT_FALSE(section.errorLine()->isVisible());

    // Finished in the browser: connected, the account shown, and a confirmed disconnect.
    callback_.clear();
    // With callback_ emptied first, the next wait can only be met by this click. Otherwise it
    // would pass at once on the URL of the abandoned attempt, which carries the old state.
    section.control(kSettingsCalendar)->click();
    ASSERT_TRUE(spinUntil([&] { return !callback_.isEmpty(); }));
    EXPECT_TRUE(router_.deliver(callback_));
    // The control is null while the connector is busy, so each pass checks the pointer before
    // reading its text.
    ASSERT_TRUE(spinUntil([&] {
        return section.control(kSettingsCalendar) != nullptr &&
               section.control(kSettingsCalendar)->text() == QLatin1String("Disconnect");
    }));
    auto* state = section.row(kSettingsCalendar)->findChild<QLabel*>(QStringLiteral("ConnectorStateLine"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text(), "demo@corvel.test");
    section.control(kSettingsCalendar)->click();
    ASSERT_NE(section.confirmation(), nullptr);
    EXPECT_EQ(section.confirmation()->text(), "Disconnect?");
    EXPECT_EQ(section.confirmation()->informativeText(), "Corvel will no longer use Google Calendar.");
    // The default button and the escape button must both be the rejecting one, so that Enter or
    // Escape leaves the calendar connected.
    EXPECT_EQ(section.confirmation()->buttonRole(section.confirmation()->defaultButton()),
              QMessageBox::RejectRole);
    EXPECT_EQ(section.confirmation()->escapeButton(),
              static_cast<QAbstractButton*>(section.confirmation()->defaultButton()));
    for (QAbstractButton* button : section.confirmation()->buttons()) {
        if (section.confirmation()->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
        }
    }
    ASSERT_TRUE(spinUntil([&] {
        return section.control(kSettingsCalendar) != nullptr &&
               section.control(kSettingsCalendar)->text() == QLatin1String("Connect");
    }));
    EXPECT_FALSE(section.errorLine()->isVisible());
}

TEST_F(ConnectorSettingsTest, WithTheCalendarOffOnlyComingSoonShows) {
    ConnectorSettingsSection& section = open(false);
    // The listing the section asked for on show has been answered and shown.
    ASSERT_TRUE(spinUntil([&] {
        // Both halves are needed: a model that has not begun to load is not loading either, and a
        // request can reach the service before its answer reaches the model.
        return !service_->requestsTo("GET", QStringLiteral("/v1/connectors")).isEmpty() &&
               !model_->isLoading();
    }));
    ASSERT_NE(section.row(kSettingsCalendar), nullptr);
    // The row itself exists, so a null control here means that the row offers no button.
    EXPECT_EQ(section.control(kSettingsCalendar), nullptr);
    QStringList texts;
    for (const QLabel* label : section.row(kSettingsCalendar)->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains("Coming soon"));
    EXPECT_TRUE(browser_->opened.isEmpty());
}

TEST(ConnectorStateLineTest, LabelElseFirstThreeDestinationsElseNothing) {
    const UserDefaults defaults;
    auto connector = [](Availability availability, std::optional<QString> label) {
        MeetingConnector made;
        made.id = kSettingsCalendar;
        made.name = QStringLiteral("Google Calendar");
        made.availability = availability;
        made.accountLabel = std::move(label);
        return made;
    };
    // Five places, more than the line shows, so the cut is visible: a, b and c are joined and d
    // and e are dropped.
    const QList<QString> five{"a", "b", "c", "d", "e"};
    struct Case {
        const char* name;
        MeetingConnector connector;
        QList<QString> destinations;
        std::optional<QString> line;
    };
    // An empty label falls back to the places, while one of two spaces is kept because it is not
    // trimmed. The last three cases also pass five places, which shows that availability decides
    // before places do: reauthentication gives its own text even with a label, and the other two
    // give no line.
    const QList<Case> cases{
        {"label", connector(Availability::connected, QStringLiteral("me@x")), five, QStringLiteral("me@x")},
        {"blank label kept", connector(Availability::connected, QStringLiteral("  ")), five,
         QStringLiteral("  ")},
        {"empty label: three places", connector(Availability::connected, QString()), five,
         QStringLiteral("a \u00B7 b \u00B7 c")},
        {"no label, no places", connector(Availability::connected, std::nullopt), {}, std::nullopt},
        {"needs reauth", connector(Availability::needsReauth, QStringLiteral("me@x")), five,
         QStringLiteral("Connect again to keep using it.")},
        {"connectable", connector(Availability::connectable, std::nullopt), five, std::nullopt},
        {"coming soon", connector(Availability::comingSoon, std::nullopt), five, std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since all cases share the one expectation
        // below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectorSettingsSection::stateLine(c.connector, c.destinations, defaults), c.line);
    }
}

} // namespace
} // namespace corvel
