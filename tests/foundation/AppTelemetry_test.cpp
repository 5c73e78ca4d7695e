/*
 * Checks telemetry in two layers. The AppTelemetry tests put a recording client behind the object
 * and look at what gets through: events pass only after a successful configure() and while
 * collection is on. The ReportingTelemetryClient tests use the real client in a temporary folder,
 * where a configuration file must match the bundle before anything is written. Between them, one
 * test pins the event, setting and scope names, which end up in the recorded data.
 */
#include "foundation/AppTelemetry.h"
#include "foundation/AppTelemetrySearchScope.h"
#include "foundation/AppTelemetrySetting.h"
#include "foundation/ReportingTelemetryClient.h"
#include "support/LogCapture.h"
#include "support/RecordingTelemetryClient.h"
#include "support/SharedTelemetryOverride.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvel;
using corvel::test::RecordingTelemetryClient;

namespace {

// Holds an AppTelemetry together with a plain pointer to the client it owns, so a test can inspect
// the client after giving it away. The pointer is valid as long as the telemetry member lives.
struct Telemetry {
    RecordingTelemetryClient* client;
    AppTelemetry telemetry;
    explicit Telemetry(bool configures = true)
        : Telemetry(std::make_unique<RecordingTelemetryClient>(configures)) {}
    // The member order matters: client is declared first and so takes the address before telemetry
    // moves the pointer away. Swapped, client would be null.
    explicit Telemetry(std::unique_ptr<RecordingTelemetryClient> owned)
        : client(owned.get())
        , telemetry(std::move(owned)) {}
};

} // namespace

// The switch is remembered by AppTelemetry but not passed to a client that is not configured yet.
TEST(AppTelemetryTest, NothingIsSentBeforeConfiguration) {
    Telemetry t;
    t.telemetry.record(AppTelemetryEvent::appStarted);
    t.telemetry.setCollectionEnabled(true);
    EXPECT_TRUE(t.client->events.isEmpty());
    EXPECT_TRUE(t.client->collectionSwitches.isEmpty());
    EXPECT_FALSE(t.telemetry.isConfigured());
    EXPECT_TRUE(t.telemetry.collectionEnabled());
}

// Configuring with collection off still sets up the client, tells it the choice and deletes its
// crash reports once. Switching on later passes the new choice without a second deletion, and the
// event dropped in between is not sent afterwards.
TEST(AppTelemetryTest, ConfiguredOffThenSwitchedOn) {
    Telemetry t;
    t.telemetry.configure(false);
    EXPECT_TRUE(t.telemetry.isConfigured());
    EXPECT_EQ(t.client->collectionSwitches, QList<bool>{false});
    EXPECT_EQ(t.client->crashReportDeletions, 1);
    t.telemetry.record(AppTelemetryEvent::appStarted);
    EXPECT_TRUE(t.client->events.isEmpty());
    EXPECT_TRUE(t.client->lastAppEvent.isEmpty()); // a dropped event leaves the crash key alone

    t.telemetry.setCollectionEnabled(true);
    EXPECT_EQ(t.client->collectionSwitches, (QList<bool>{false, true}));
    t.telemetry.record(AppTelemetryEvent::settingChanged,
                       {{QStringLiteral("setting"), rawValue(AppTelemetrySetting::appIcon)}});
    ASSERT_EQ(t.client->events.size(), 1);
    EXPECT_EQ(t.client->events.first(),
              (RecordingTelemetryClient::Event{QStringLiteral("setting_changed"),
                                               {{QStringLiteral("setting"), QStringLiteral("app_icon")}}}));
    EXPECT_EQ(t.client->crashReportDeletions, 1);
}

// A failed configure() leaves the object as if it had never been called, so a later call tries the
// client again. The user's choice is still stored, which is why collectionEnabled() turns false
// although no switch reached the client.
TEST(AppTelemetryTest, AClientThatFailsToConfigureKeepsEverythingOff) {
    Telemetry t(false);
    t.telemetry.configure(true);
    t.telemetry.configure(true); // tried again: the object is still unconfigured
    EXPECT_EQ(t.client->configureCalls, 2);
    EXPECT_FALSE(t.telemetry.isConfigured());
    t.telemetry.setCollectionEnabled(false);
    t.telemetry.record(AppTelemetryEvent::appStarted);
    EXPECT_TRUE(t.client->events.isEmpty());
    EXPECT_TRUE(t.client->collectionSwitches.isEmpty());
    EXPECT_FALSE(t.telemetry.collectionEnabled());
}

// The second call skips the client's set-up but still hands over the collection choice, hence one
// configure call and two switches.
TEST(AppTelemetryTest, ConfiguresTheClientOnlyOnce) {
    Telemetry t;
    t.telemetry.configure(true);
    t.telemetry.configure(true);
    EXPECT_EQ(t.client->configureCalls, 1);
    EXPECT_EQ(t.client->collectionSwitches, (QList<bool>{true, true}));
}

TEST(AppTelemetryTest, SharedInstanceTakesATestClient) {
    // The override has to stay alive while shared() is used, because the test reads the recorded
    // events from the client it holds.
    const test::SharedTelemetryOverride telemetry;
    AppTelemetry::shared().configure(true);
    AppTelemetry::shared().record(
        AppTelemetryEvent::meetingSearchUsed,
        {{QStringLiteral("scope"), rawValue(AppTelemetrySearchScope::liveTranscript)}});
    ASSERT_EQ(telemetry.client().events.size(), 1);
    EXPECT_EQ(telemetry.client().events.first().parameters.value(QStringLiteral("scope")),
              QStringLiteral("live_transcript"));
}

TEST(AppTelemetryNamesTest, NamesAreDistinctSnakeCase) {
    QSet<QString> names;
    const QRegularExpression snake(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    // The loop bounds assume that the values run from 0 without gaps and that askCorvelSubmitted
    // and appIcon are the last ones. An enumerator added after them is skipped unless the bound
    // moves too.
    for (int i = 0; i <= static_cast<int>(AppTelemetryEvent::askCorvelSubmitted); ++i)
        names.insert(rawValue(static_cast<AppTelemetryEvent>(i)));
    for (int i = 0; i <= static_cast<int>(AppTelemetrySetting::appIcon); ++i)
        EXPECT_TRUE(snake.match(rawValue(static_cast<AppTelemetrySetting>(i))).hasMatch());
    // Two events with one name would collapse in the set and bring the count below 24. Adding an
    // event means raising this number.
    EXPECT_EQ(names.size(), 24);
    for (const QString& name : names)
        EXPECT_TRUE(snake.match(name).hasMatch()) << name.toStdString();
    // Reading a scope and writing it back must give the same text. The enumerator's own spelling,
    // liveTranscript, is not accepted as a name.
    for (QStringView scope : {u"global", u"transcript", u"live_transcript"})
        EXPECT_EQ(rawValue(*appTelemetrySearchScope(scope)), scope.toString());
    EXPECT_EQ(appTelemetrySearchScope(u"liveTranscript"), std::nullopt);
}

namespace {

// Gives each test a fresh temporary folder, with the configuration in telemetry.json and the
// client's output under Telemetry. makeClient() does not configure the client; the test does that,
// directly or through AppTelemetry, after writing the file.
class ReportingTelemetryClientTest : public ::testing::Test {
protected:
    void writeConfiguration(const char* json) {
        QFile f(dir_.filePath(QStringLiteral("telemetry.json")));
        // A failed ASSERT here leaves this helper but not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    ReportingTelemetryClient
    makeClient(std::optional<QString> identifier = QStringLiteral("com.corvel.app")) {
        return ReportingTelemetryClient(dir_.filePath(QStringLiteral("telemetry.json")),
                                        std::move(identifier), dir_.filePath(QStringLiteral("Telemetry")));
    }
    // A missing file reads as empty, so an empty result does not show that the file exists.
    QByteArray logFile(const char* name) const {
        QFile f(dir_.filePath(QStringLiteral("Telemetry/")) + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

} // namespace

// The comparison is exact: a capital letter or a ".dev" suffix is a mismatch, and so is an app
// without an identifier. The number 7 does not match the text "7", and the last case lacks its
// closing brace, so it is not valid JSON.
TEST_F(ReportingTelemetryClientTest, ConfigurationMustNameThisBundleExactly) {
    struct Case {
        const char* json; // nullptr: no file
        std::optional<QString> app;
        bool configures;
    };
    const Case cases[] = {
        {nullptr, QStringLiteral("com.corvel.app"), false},
        {"{\"bundleIdentifier\": \"com.corvel.app\"}", QStringLiteral("com.corvel.app"), true},
        {"{\"bundleIdentifier\": \"com.Corvel.app\"}", QStringLiteral("com.corvel.app"), false},
        {"{\"bundleIdentifier\": \"com.corvel.app\"}", QStringLiteral("com.corvel.app.dev"), false},
        {"{\"bundleIdentifier\": \"com.corvel.app\"}", std::nullopt, false},
        {"{\"bundleIdentifier\": 7}", QStringLiteral("7"), false},
        {"{\"bundleIdentifier\": \"com.corvel.app\"", QStringLiteral("com.corvel.app"), false},
    };
    for (const Case& c : cases) {
        // The file of the previous case must go first, or the case without a file would find it.
        QFile::remove(dir_.filePath(QStringLiteral("telemetry.json")));
        if (c.json)
            writeConfiguration(c.json);
        // Capturing has to begin before configure(), which logs the refusal. A refused
        // configuration gives exactly one line and an accepted one gives none.
        test::LogCapture log;
        auto client = makeClient(c.app);
        EXPECT_EQ(client.configure(), c.configures) << (c.json ? c.json : "no file");
        const QStringList expectedLines =
            c.configures
                ? QStringList{}
                : QStringList{QStringLiteral("telemetry.not_configured client=ReportingTelemetryClient "
                                             "\u2014 its configuration is missing or mismatched; "
                                             "telemetry stays off")};
        EXPECT_EQ(log.messages(QStringLiteral("Lifecycle")), expectedLines);
    }
}

TEST_F(ReportingTelemetryClientTest, EventsGoToTheUsageLogAndTheLastOneToTheCrashKey) {
    writeConfiguration("{\"bundleIdentifier\": \"com.corvel.app\"}");
    auto client = makeClient();
    AppTelemetry telemetry(std::make_unique<ReportingTelemetryClient>(std::move(client)));
    telemetry.configure(true);
    telemetry.record(AppTelemetryEvent::appStarted);
    telemetry.record(AppTelemetryEvent::signInStarted,
                     {{QStringLiteral("method"), QStringLiteral("google")}});

    // Each event is one line of JSON. Without trimmed(), the newline at the end would add an empty
    // third entry to the split.
    const QList<QByteArray> lines = logFile("usage-events.log").trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject second = QJsonDocument::fromJson(lines.at(1)).object();
    EXPECT_EQ(second.value(QStringLiteral("event")).toString(), QStringLiteral("sign_in_started"));
    EXPECT_EQ(
        second.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("method")).toString(),
        QStringLiteral("google"));
    // The client was moved into the telemetry object, so the test has to reach it through there;
    // the cast holds because this test created it with that type.
    auto& reporting = static_cast<ReportingTelemetryClient&>(telemetry.client());
    EXPECT_EQ(reporting.crashKey(QStringLiteral("last_app_event")), QStringLiteral("sign_in_started"));
    EXPECT_EQ(
        QJsonDocument::fromJson(logFile("crash-keys.json")).object().value(QStringLiteral("last_app_event")),
        QStringLiteral("sign_in_started"));

    // Switching off clears the crash key both in memory and in its file, but keeps the usage log.
    // That log still has two lines because signedOut was dropped.
    telemetry.setCollectionEnabled(false); // also drops unsent crash data
    telemetry.record(AppTelemetryEvent::signedOut);
    EXPECT_EQ(reporting.crashKey(QStringLiteral("last_app_event")), std::nullopt);
    EXPECT_TRUE(logFile("crash-keys.json").isEmpty());
    EXPECT_EQ(logFile("usage-events.log").trimmed().split('\n').size(), 2);
}
