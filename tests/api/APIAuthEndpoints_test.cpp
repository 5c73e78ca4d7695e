#include "APIStandInFixture.h"

#include "support/LogCapture.h"

using namespace corvel;
using namespace corvel::test;
using standin::StandInFault;

namespace {

class APIAuthEndpointsTest : public APIStandInFixture {
protected:
    // Passes the version in through the info map, the way the production code receives it. Without
    // a version the map stays empty, which is the case the second test needs.
    static APIDeviceInfo device(std::optional<QString> version = QStringLiteral("1.2.3")) {
        QVariantMap info;
        if (version) {
            info.insert(QStringLiteral("CFBundleShortVersionString"), *version);
        }
        return APIDeviceInfo::current(QStringLiteral("DEVICE-1"), QStringLiteral("Office desktop"), info);
    }

    // The JSON that device() has to turn into. The two share their default version, so change both
    // together or the request checks fail.
    static QJsonObject deviceJson(std::optional<QString> version = QStringLiteral("1.2.3")) {
        QJsonObject json{{QStringLiteral("id"), QStringLiteral("DEVICE-1")},
                         {QStringLiteral("name"), QStringLiteral("Office desktop")},
                         {QStringLiteral("platform"), QStringLiteral("linux")}};
        if (version) {
            // The key is left out when there is no version, not set to null. Since whole objects
            // are compared, a null would count as a difference.
            json.insert(QStringLiteral("app_version"), *version);
        }
        return json;
    }

    // Every "auth/" request: POST, JSON, never a bearer token.
    void expectAuthRequest(const standin::StandInRequest& request, const char* path,
                           const QJsonObject& body) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, QString::fromLatin1(path));
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_FALSE(request.hasHeader("Authorization")) << path;
        // Compares the complete body, so an extra field fails the check just as a missing or wrong
        // one does.
        EXPECT_EQ(request.jsonObject(), body) << path;
    }
};

} // namespace

TEST_F(APIAuthEndpointsTest, RegisterVerifyAndLogIn) {
    // The language code goes into the body under "lang", next to the address and password.
    run(client().registerAccount(QStringLiteral("new@corvel.test"), QStringLiteral("secret"),
                                 QStringLiteral("id")));
    expectAuthRequest(onlyRequest(), "/v1/auth/register",
                      QJsonObject{{QStringLiteral("email"), QStringLiteral("new@corvel.test")},
                                  {QStringLiteral("password"), QStringLiteral("secret")},
                                  {QStringLiteral("lang"), QStringLiteral("id")}});

    service().clearRequests();
    const APISessionResponse verified = run(client().verify(QStringLiteral("verify-new@corvel.test")));
    expectAuthRequest(onlyRequest(), "/v1/auth/verify",
                      QJsonObject{{QStringLiteral("token"), QStringLiteral("verify-new@corvel.test")}});
    EXPECT_EQ(verified.user.email, QStringLiteral("new@corvel.test"));
    // Verifying both confirms the address and signs the user in: the response already holds a
    // session.
    EXPECT_TRUE(verified.user.emailVerified);
    EXPECT_EQ(verified.session.expiresIn, 3600.0);

    service().clearRequests();
    // Logs in with the password given at registration, which shows that the service kept the
    // account between the calls.
    const APISessionResponse session =
        run(client().logIn(QStringLiteral("new@corvel.test"), QStringLiteral("secret"), device()));
    expectAuthRequest(onlyRequest(), "/v1/auth/login",
                      QJsonObject{{QStringLiteral("email"), QStringLiteral("new@corvel.test")},
                                  {QStringLiteral("password"), QStringLiteral("secret")},
                                  {QStringLiteral("device"), deviceJson()}});
    EXPECT_FALSE(session.session.accessToken.isEmpty());

    // Same account and device with only the password changed, so the refusal can have no other
    // cause.
    const std::optional<APIError> wrong =
        apiErrorOf(client().logIn(QStringLiteral("new@corvel.test"), QStringLiteral("nope"), device()));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->code(), APIErrorCode::unauthorized);
}

TEST_F(APIAuthEndpointsTest, DeviceWithoutAVersionHasNoVersionKeyAtAll) {
    run(client().logIn(QStringLiteral("demo@corvel.test"), QStringLiteral("corvel-demo"),
                       device(std::nullopt)));
    // Looks at the JSON as sent, where a missing key and a null can still be told apart.
    const QJsonObject sent = onlyRequest().jsonObject().value(QStringLiteral("device")).toObject();
    EXPECT_EQ(sent, deviceJson(std::nullopt));
    EXPECT_FALSE(sent.contains(QStringLiteral("app_version")));

    // A name of only spaces falls back to "Linux". The version is the number 3 here, not a string,
    // and is treated as absent instead of being turned into "3".
    const APIDeviceInfo nameless =
        APIDeviceInfo::current(QStringLiteral("D"), QStringLiteral("  "),
                               QVariantMap{{QStringLiteral("CFBundleShortVersionString"), 3}});
    EXPECT_EQ(nameless.name, QStringLiteral("Linux"));
    EXPECT_EQ(nameless.platform, QStringLiteral("linux"));
    EXPECT_EQ(nameless.appVersion, std::nullopt);
}

TEST_F(APIAuthEndpointsTest, ProviderExchangesCarryTheDeviceAndEchoTheState) {
    // This exchange has its own path and sends no provider field. The general one further down
    // names the provider in the body instead.
    const APIAppleWebSessionResponse apple =
        run(client().exchangeAppleWebCode(QStringLiteral("code-1"), QStringLiteral("STATE-1"), device()));
    expectAuthRequest(onlyRequest(), "/v1/auth/oauth/apple/exchange",
                      QJsonObject{{QStringLiteral("code"), QStringLiteral("code-1")},
                                  {QStringLiteral("state"), QStringLiteral("STATE-1")},
                                  {QStringLiteral("device"), deviceJson()}});
    // The service returns the state it was sent, so the caller can compare it with the one it
    // started from.
    EXPECT_EQ(apple.state, QStringLiteral("STATE-1"));

    service().clearRequests();
    run(client().exchangeOAuthCode(QStringLiteral("google"), QStringLiteral("code-2"),
                                   QStringLiteral("STATE-2"), device()));
    expectAuthRequest(onlyRequest(), "/v1/auth/oauth/exchange",
                      QJsonObject{{QStringLiteral("provider"), QStringLiteral("google")},
                                  {QStringLiteral("code"), QStringLiteral("code-2")},
                                  {QStringLiteral("state"), QStringLiteral("STATE-2")},
                                  {QStringLiteral("device"), deviceJson()}});

    // The scripted answer has status 200 and a complete session and user, but no state. Success by
    // status is not enough: the missing field must turn the call into an error.
    service().scriptFault(
        "POST", QStringLiteral("/v1/auth/oauth/apple/exchange"),
        StandInFault::response(
            200,
            R"({"session":{"access_token":"a","refresh_token":"r","expires_in":1},"user":{"id":"u","email":"e","email_verified":true,"created_at":"2024-05-01T10:00:00Z"}})"));
    // Starts capturing just before the failing call, so the count below concerns that call alone.
    LogCapture log;
    EXPECT_EQ(apiErrorKind(client().exchangeAppleWebCode(QStringLiteral("c"), QStringLiteral("s"), device())),
              APIError::Kind::malformedResponse);
    // The log line names the record, the path and the missing field, and it is written once.
    EXPECT_EQ(
        log.matching(QStringLiteral(
                         "Could not decode APIAppleWebSessionResponse from auth/oauth/apple/exchange: state"))
            .size(),
        1);
}

TEST_F(APIAuthEndpointsTest, RefreshAndLogOut) {
    // Puts a session straight into the service's data, so the test has a valid refresh token
    // without logging in first.
    const QJsonObject issued = service().data().issueSession(QStringLiteral("demo@corvel.test"));
    const QString refreshToken =
        issued[QStringLiteral("session")][QStringLiteral("refresh_token")].toString();
    service().clearRequests();
    const APISessionResponse refreshed = run(client().refresh(refreshToken));
    expectAuthRequest(onlyRequest(), "/v1/auth/refresh",
                      QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
    // Each refresh hands out a new refresh token and spends the old one. The next line sends the
    // old token again and must be refused.
    EXPECT_NE(refreshed.session.refreshToken, refreshToken);
    EXPECT_EQ(apiErrorCodeOf(client().refresh(refreshToken)), APIErrorCode::unauthorized);

    service().clearRequests();
    // Uses the token from the refresh, since the first one is no longer valid. Logging out
    // identifies the session by this token in the body, not by a bearer header.
    run(client().logOut(refreshed.session.refreshToken));
    expectAuthRequest(onlyRequest(), "/v1/auth/logout",
                      QJsonObject{{QStringLiteral("refresh_token"), refreshed.session.refreshToken}});

    // A reset request needs no session at all; it sends only the address and the language.
    service().clearRequests();
    run(client().requestPasswordReset(QStringLiteral("demo@corvel.test"), QStringLiteral("en")));
    expectAuthRequest(onlyRequest(), "/v1/auth/password/forgot",
                      QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@corvel.test")},
                                  {QStringLiteral("lang"), QStringLiteral("en")}});
}

TEST_F(APIAuthEndpointsTest, AccountAndEntitlementCarryTheBearerToken) {
    const APIAccount account = run(client().account(token()));
    // Kept in a variable because several parts of the same request are checked.
    const standin::StandInRequest me = onlyRequest();
    EXPECT_EQ(me.method, "GET");
    EXPECT_EQ(me.path, QStringLiteral("/v1/me"));
    EXPECT_EQ(me.header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_EQ(account.user.email, QStringLiteral("demo@corvel.test"));
    EXPECT_EQ(account.organization.name, QStringLiteral("Demo Team"));
    EXPECT_EQ(account.entitlement.plan, QStringLiteral("pro"));

    service().clearRequests();
    const APIEntitlement entitlement = run(client().entitlement(token()));
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/entitlement"));
    EXPECT_EQ(onlyRequest().header("Authorization"), "Bearer " + token().toUtf8());
    // The account response and the separate endpoint must describe the same entitlement, so a
    // caller may take it from either one.
    EXPECT_EQ(entitlement, account.entitlement);

    service().clearRequests();
    // The refusal is the service's answer and not a check in the client, as the request recorded
    // below shows.
    EXPECT_EQ(apiErrorCodeOf(client().entitlement(QString())), APIErrorCode::unauthorized);
    // HTTP trims the value's trailing space on the way; the header is still there.
    EXPECT_EQ(onlyRequest().header("Authorization").value_or(QByteArray()).trimmed(), "Bearer");
}
