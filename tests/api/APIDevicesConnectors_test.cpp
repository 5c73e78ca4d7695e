#include "APIStandInFixture.h"
#include "DecodeTable.h"

#include "api/APIConnectorConnectResponse.h"
#include "api/APIConnectorDestinationList.h"
#include "api/APIConnectorList.h"
#include "api/APIDeviceList.h"
#include "support/LogCapture.h"

using namespace corvel;
using namespace corvel::test;
using standin::StandInFault;

namespace {

// An empty subclass is enough here: it gives these tests a suite name of their own while keeping
// what the shared fixture offers.
class APIDevicesConnectorsTest : public APIStandInFixture {};

} // namespace

TEST(APIDeviceRecordTest, OnlyTheIdIsStrict) {
    // Start from an object that decodes, so that a refused row can be blamed on the one key it
    // changes.
    const QJsonObject valid = parsedObject(R"({"id":"d","name":"n","platform":"linux","app_version":"1",
        "last_seen_at":"2024-05-01T10:00:00Z","revoked":true,"created_at":"2024-05-01T10:00:00Z"})");
    // Each row names a key, what to do to it, the value to set if there is one, and whether
    // decoding should still succeed. Changing `id` in any of the three ways fails, while a wrong
    // type or null elsewhere is tolerated.
    expectDecodeTable<APIDevice>(valid, {
                                            {"id", kRemove, {}, false},
                                            {"id", kNull, {}, false},
                                            {"id", kSet, 7, false},
                                            {"name", kSet, 7, true},
                                            {"revoked", kSet, QStringLiteral("yes"), true},
                                            {"last_seen_at", kSet, QStringLiteral("yesterday"), true},
                                            {"created_at", kNull, {}, true},
                                        });
    // With everything but the id missing, the other fields take their empty values and `revoked`
    // becomes false.
    const APIDevice onlyID = APIDevice::fromJson(parsedObject(R"({"id":"d"})"));
    EXPECT_EQ(onlyID, (APIDevice{QStringLiteral("d"), {}, {}, {}, {}, false, {}}));
    // Values of the wrong kind read as if they were absent: the text `yes` does not turn into
    // true, and a date that cannot be parsed becomes no date.
    const APIDevice lenient =
        APIDevice::fromJson(parsedObject(R"({"id":"d","revoked":"yes","last_seen_at":"yesterday"})"));
    EXPECT_FALSE(lenient.revoked);
    EXPECT_EQ(lenient.lastSeenAt, std::nullopt);
    // Leniency stops at the id. One record without it fails the whole list rather than being left
    // out, so a caller does not get a silently shortened list.
    EXPECT_THROW(APIDeviceList::fromJson(parsedObject(R"({"devices":[{"id":"a"},{"name":"no id"}]})")),
                 APIDecodingError);
}

TEST(APIConnectorRecordsTest, DecodeTables) {
    // Connectors are stricter than devices. `account_label` may be missing or null, but a number
    // there is refused, whereas a device accepts a number as its name.
    expectDecodeTable<APIConnector>(
        parsedObject(R"({"id":"c","name":"C","connected":true,"needs_reauth":false,"account_label":"x"})"),
        {
            {"account_label", kRemove, {}, true},
            {"account_label", kNull, {}, true},
            {"account_label", kSet, 3, false},
            {"needs_reauth", kRemove, {}, false},
            {"connected", kSet, QStringLiteral("true"), false},
            {"name", kNull, {}, false},
        });
    // `kind` has to be there, yet its text is not checked against a fixed set, so a new kind of
    // destination still decodes.
    expectDecodeTable<APIConnectorDestination>(parsedObject(R"({"id":"d","name":"D","kind":"page"})"),
                                               {
                                                   {"kind", kRemove, {}, false},
                                                   {"kind", kSet, QStringLiteral("anything"), true},
                                                   {"id", kSet, 1, false},
                                               });
    // The dotted key reaches into the nested connector: a flaw inside it fails the entire
    // response, just as a missing `state` does.
    expectDecodeTable<APIConnectorConnectResponse>(
        parsedObject(
            R"({"connector":{"id":"c","name":"C","connected":true,"needs_reauth":false},"state":"S"})"),
        {
            {"state", kRemove, {}, false},
            {"connector.needs_reauth", kRemove, {}, false},
        });
    EXPECT_THROW(APIConnectorList::fromJson(
                     parsedObject(R"({"connectors":[{"id":"c","name":"C","connected":true}]})")),
                 APIDecodingError);
}

TEST_F(APIDevicesConnectorsTest, DeviceOperations) {
    const QList<APIDevice> devices = run(client().devices(token()));
    // Taking a copy keeps this request available for several checks, independent of the clearing
    // further down.
    const standin::StandInRequest listing = onlyRequest();
    EXPECT_EQ(listing.method, "GET");
    EXPECT_EQ(listing.path, QStringLiteral("/v1/devices"));
    EXPECT_EQ(listing.header("Authorization"), "Bearer " + token().toUtf8());
    // This has to be an ASSERT, because `at(0)` on an empty list is out of range, and the id is
    // needed again for the revoke call.
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.at(0).name, QStringLiteral("Office desktop"));

    // Without clearing, the listing request would still be on record and the next checks could not
    // single out the revoke request.
    service().clearRequests();
    run(client().revokeDevice(devices.at(0).id, token()));
    EXPECT_EQ(onlyRequest().method, "DELETE");
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/devices/") + devices.at(0).id);
    EXPECT_TRUE(onlyRequest().body.isEmpty());

    service().clearRequests();
    run(client().signOutAllDevices(token()));
    EXPECT_EQ(onlyRequest().method, "POST");
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/devices/sign-out-all"));
    // This POST has no payload, so it must not announce a content type either.
    EXPECT_FALSE(onlyRequest().hasHeader("Content-Type"));
}

TEST_F(APIDevicesConnectorsTest, ConnectorListCompletionRemovalAndDestinations) {
    const QList<APIConnector> connectors = run(client().connectors(token()));
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/connectors"));
    ASSERT_EQ(connectors.size(), 2);
    EXPECT_EQ(connectors.at(1).accountLabel, QStringLiteral("demo@corvel.test"));

    service().clearRequests();
    const APIConnectorConnectResponse completed = run(client().completeConnectorConnect(
        QStringLiteral("google-calendar"), QStringLiteral("code-9"), QStringLiteral("S-1"), token()));
    EXPECT_EQ(onlyRequest().method, "POST");
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/connectors/google-calendar/connect/complete"));
    // Comparing whole objects also catches extra keys. The connector id travels in the path, so it
    // must not show up in the body.
    EXPECT_EQ(onlyRequest().jsonObject(), (QJsonObject{{QStringLiteral("code"), QStringLiteral("code-9")},
                                                       {QStringLiteral("state"), QStringLiteral("S-1")}}));
    EXPECT_TRUE(completed.connector.connected);
    EXPECT_EQ(completed.state, QStringLiteral("S-1"));

    service().clearRequests();
    run(client().disconnectConnector(QStringLiteral("google-calendar"), token()));
    EXPECT_EQ(onlyRequest().method, "DELETE");
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/connectors/google-calendar"));

    service().clearRequests();
    // An empty search text leaves the query string empty instead of sending `query=`. The search
    // that follows has its space encoded as `%20`, not `+`, and narrows two destinations down to
    // one.
    const QList<APIConnectorDestination> all =
        run(client().connectorDestinations(QStringLiteral("notion"), QString(), token()));
    EXPECT_EQ(onlyRequest().query, QString());
    EXPECT_EQ(all.size(), 2);
    service().clearRequests();
    const QList<APIConnectorDestination> found =
        run(client().connectorDestinations(QStringLiteral("notion"), QStringLiteral("team notes"), token()));
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/connectors/notion/destinations"));
    EXPECT_EQ(onlyRequest().query, QStringLiteral("query=team%20notes"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0).kind, QStringLiteral("database"));

    service().clearRequests();
    // The slash inside the id must arrive as `%2F`, otherwise `a/b` would address a different,
    // deeper path. The error itself is dropped because the path sent is what counts here.
    apiErrorOf(client().disconnectConnector(QStringLiteral("a/b"), token()));
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/connectors/a%2Fb"));
}

TEST_F(APIDevicesConnectorsTest, ConnectStartReturnsTheRedirectWithoutFollowingIt) {
    const QUrl target =
        run(client().connectorConnectURL(QStringLiteral("google-calendar"), QStringLiteral("STATE-1"),
                                         QStringLiteral("corvel://connector/callback"), token()));
    const standin::StandInRequest start = onlyRequest();
    EXPECT_EQ(start.method, "GET");
    EXPECT_EQ(start.path, QStringLiteral("/v1/connectors/google-calendar/connect/start"));
    // Colon and slashes are legal inside a query, so the callback address is expected unescaped.
    EXPECT_EQ(start.query, QStringLiteral("state=STATE-1&redirect_uri=corvel://connector/callback"));
    EXPECT_EQ(start.header("Accept"), "application/json");
    EXPECT_EQ(start.header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_TRUE(start.body.isEmpty());
    EXPECT_EQ(target.path(), QStringLiteral("/oauth/google-calendar/authorize"));
    EXPECT_EQ(service().requests().size(), 1) << "the redirect is handed back, not followed";

    // A row sets either `url` or `message`, and that choice selects the check below. Statuses 300
    // and 399 mark both ends of the accepted range, with 299 just outside it. A relative Location
    // is made absolute: `/elsewhere` lands at the service origin and `next` directly under the
    // base URL. A redirect without a Location is reported as a malformed response.
    struct Case {
        StandInFault fault;
        std::optional<QUrl> url;
        std::optional<QString> message;
    } const cases[] = {
        {StandInFault::response(302, {}, {{"Location", "https://accounts.example/auth?x=1"}}),
         QUrl(QStringLiteral("https://accounts.example/auth?x=1")), std::nullopt},
        {StandInFault::response(300, {}, {{"Location", "/elsewhere"}}),
         service().origin().resolved(QUrl(QStringLiteral("/elsewhere"))), std::nullopt},
        {StandInFault::response(399, {}, {{"Location", "next"}}),
         QUrl(service().baseURL().toString() + QStringLiteral("/next")), std::nullopt},
        {StandInFault::response(303, {}), std::nullopt,
         QStringLiteral("connectors/p/connect/start: redirect carried no usable Location")},
        {StandInFault::response(299, "{}"), std::nullopt,
         QStringLiteral("connectors/p/connect/start: expected a redirect, got 299")},
    };
    for (const Case& testCase : cases) {
        // The reply is scripted before the call is created, so it is in place whenever the request
        // goes out.
        service().scriptFault("GET", QStringLiteral("/v1/connectors/p/connect/start"), testCase.fault);
        auto attempt = client().connectorConnectURL(QStringLiteral("p"), QStringLiteral("S"),
                                                    QStringLiteral("corvel://c"), token());
        if (testCase.url) {
            EXPECT_EQ(runSync(std::move(attempt)), *testCase.url);
        } else {
            // Comparing the full message also pins that it names the route without its query,
            // which would otherwise expose the state value.
            EXPECT_EQ(apiErrorOf(std::move(attempt)), APIError::malformedResponse(*testCase.message));
        }
    }
    // A 400 with a proper error body keeps its own code instead of being reported as a missing
    // redirect.
    service().scriptFault(
        "GET", QStringLiteral("/v1/connectors/p/connect/start"),
        StandInFault::error(400, QStringLiteral("connector_reauth_required"), QStringLiteral("again")));
    // Capturing has to start before the call. The state value is an unmistakable word, so a plain
    // text search of the log lines is enough to find a leak.
    LogCapture log;
    EXPECT_EQ(apiErrorCodeOf(client().connectorConnectURL(QStringLiteral("p"), QStringLiteral("SECRET-STATE"),
                                                          QStringLiteral("corvel://c"), token())),
              APIErrorCode::connectorReauthRequired);
    for (const QString& line : log.messages()) {
        EXPECT_FALSE(line.contains(QStringLiteral("SECRET-STATE"))) << line.toStdString();
    }
}

TEST_F(APIDevicesConnectorsTest, ConnectStartTransportFailuresAreLoggedOnceWithoutTheState) {
    const LiveCorvelAPIClient offline = offlineClient();
    LogCapture log;
    const std::optional<APIError> error = apiErrorOf(offline.connectorConnectURL(
        QStringLiteral("p"), QStringLiteral("SECRET-STATE"), QStringLiteral("corvel://c"), token()));
    // The optional must hold an error before `error->kind()` may dereference it.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::transport);
    // Exactly one line is expected, so a failure logged at two layers would be noticed. The prefix
    // has the route followed directly by the failure text, leaving no room for the query.
    EXPECT_EQ(log.matching(QStringLiteral("GET connectors/p/connect/start transport failure: ")).size(), 1);
    for (const QString& line : log.messages()) {
        EXPECT_FALSE(line.contains(QStringLiteral("SECRET-STATE"))) << line.toStdString();
    }
}
