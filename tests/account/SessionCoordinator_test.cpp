#include "account/AccountStandInFixture.h"
#include "account/BrowserCallbackError.h"
#include "foundation/TaskHandle.h"
#include "standin/StandInFault.h"
#include "support/LogCapture.h"

#include <QJsonDocument>

#include <limits>

namespace corvel {
namespace {

using test::spinUntil;

class SessionCoordinatorTest : public test::AccountStandInFixture {
protected:
    // Keeps every refresh request unanswered until the test releases it.
    void holdRefreshes() {
        // The route only stores the request with its responder, so the client keeps waiting until
        // releaseRefresh answers. Call this before starting a caller, or its refresh is not held.
        service_->addRoute("POST", QStringLiteral("/v1/auth/refresh"),
                           [this](const standin::StandInRequest& request, const QRegularExpressionMatch&,
                                  standin::StandInResponder responder) {
                               held_.append({request, responder});
                           });
    }

    // Answers a held refresh as the service would now: a new session for a known token, else
    // "unauthorized".
    void releaseRefresh(int index = 0) {
        // Held requests are indexed in order of arrival and stay in the list after their answer,
        // so the index must be below held_.size().
        auto& [request, responder] = held_[index];
        auto& data = service_->data();
        const QString token = request.jsonObject().value(QStringLiteral("refresh_token")).toString();
        // The token is looked up at release, not on arrival, so a logout made in between turns the
        // answer into a 401.
        const auto it = data.refreshTokens.constFind(token);
        if (it == data.refreshTokens.constEnd()) {
            responder.respondError(401, QStringLiteral("unauthorized"),
                                   QStringLiteral("The session has ended"));
            return;
        }
        // Copied out first, because the remove below invalidates the iterator.
        const QString email = it.value();
        // A refresh token works once: the session issued next brings its replacement.
        data.refreshTokens.remove(token);
        responder.respondJson(200, data.issueSession(email));
    }

    // Starts the call without waiting for it, so a test can have several callers pending, or
    // change the session while one is.
    TaskHandle<QString> startValidAccessToken() {
        return TaskHandle<QString>::start(
            [this](CancellationToken) { return coordinator().validAccessToken(); });
    }

    // Waits for the caller and gives the code of the APIError it ended with, or nullopt if it got
    // a token. Other exceptions pass through and fail the test.
    static std::optional<APIErrorCode> codeOf(const TaskHandle<QString>& handle) {
        try {
            test::runSync(handle.result());
        } catch (const APIError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    // Refreshes received since holdRefreshes, each with the responder that can still answer it.
    QList<std::pair<standin::StandInRequest, standin::StandInResponder>> held_;
};

TEST_F(SessionCoordinatorTest, TenConcurrentCallersShareOneRefresh) {
    // 30 seconds left is inside the 60 second margin, so every one of the ten callers finds a
    // token that needs renewal.
    const StoredSession old = seedStoredSession(30);
    QList<TaskHandle<QString>> callers;
    // All ten are started before the first result is awaited; awaiting each in turn would let the
    // first one finish the refresh alone and prove nothing about sharing.
    for (int i = 0; i < 10; ++i)
        callers.append(startValidAccessToken());
    QStringList tokens;
    for (const auto& caller : callers)
        tokens.append(test::runSync(caller.result()));

    EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/auth/refresh")), 1);
    ASSERT_TRUE(store_->session.has_value());
    const QString fresh = store_->session->accessToken;
    EXPECT_NE(fresh, old.accessToken);
    EXPECT_EQ(tokens, QStringList(10, fresh));
    EXPECT_EQ(coordinator().currentSession(), store_->session);
    EXPECT_EQ(store_->session->accessTokenExpiresAt, clock_->now().addSecs(3600));
    // Now fresh: the next caller makes no request.
    EXPECT_EQ(test::runSync(coordinator().validAccessToken()), fresh);
    EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/auth/refresh")), 1);
}

TEST_F(SessionCoordinatorTest, RefreshMarginIsSixtySecondsInclusive) {
    // Seconds left on the token, and whether a refresh is due: 60.5 is still outside the margin,
    // 60.0 is already in it, and -10 is a token that has expired.
    const std::pair<double, bool> cases[] = {{60.5, false}, {60.0, true}, {-10.0, true}};
    for (const auto& [left, refreshes] : cases) {
        // The old coordinator goes before the next session is seeded, and the request log is
        // emptied so that the count below belongs to this case alone.
        coordinator_.reset();
        service_->clearRequests();
        const StoredSession seeded = seedStoredSession(left);
        const QString token = test::runSync(coordinator().validAccessToken());
        EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/auth/refresh")), refreshes ? 1 : 0) << left;
        EXPECT_EQ(token == seeded.accessToken, !refreshes) << left;
    }
}

TEST_F(SessionCoordinatorTest, RefusedRefreshEndsTheSessionForEveryCaller) {
    seedStoredSession(0);
    seedCachedEntitlement();
    refuseNextRefresh();
    int invalidations = 0;
    std::optional<APIError> reported;
    // Set before the callers start, so that the one report cannot be missed. Three callers share
    // the refused refresh, yet the handler must run once, not once per caller.
    coordinator().setInvalidationHandler([&](std::optional<APIError> error) {
        ++invalidations;
        reported = error;
    });
    test::LogCapture log;
    QList<TaskHandle<QString>> callers{startValidAccessToken(), startValidAccessToken(),
                                       startValidAccessToken()};
    for (const auto& caller : callers)
        EXPECT_EQ(codeOf(caller), APIErrorCode::unauthorized);

    EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/auth/refresh")), 1);
    EXPECT_FALSE(coordinator().isSignedIn());
    EXPECT_FALSE(coordinator().currentEntitlement().has_value());
    // The refusal clears the stored copies as well as those in memory, so a later start would not
    // pick the ended session up again.
    EXPECT_FALSE(store_->session.has_value());
    EXPECT_FALSE(store_->entitlement.has_value());
    EXPECT_EQ(invalidations, 1);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->code(), APIErrorCode::unauthorized);
    EXPECT_EQ(
        log.matching(QStringLiteral("Session invalidated: ")),
        QStringList{QStringLiteral("Session invalidated: Your session has expired. Please sign in again.")});
}

TEST_F(SessionCoordinatorTest, WhichRefreshFailuresEndTheSession) {
    struct Case {
        standin::StandInFault fault;
        bool ends;
    };
    // Only answers that say this device or account may not go on end the session. Rate limits,
    // server errors, dropped connections and a 200 whose body holds no tokens say nothing about
    // the session, so the user stays signed in and a later call can try again.
    const Case cases[] = {
        {standin::StandInFault::error(403, QStringLiteral("device_revoked"), QStringLiteral("x")), true},
        {standin::StandInFault::error(403, QStringLiteral("verification_required"), QStringLiteral("x")),
         true},
        {standin::StandInFault::error(429, QStringLiteral("rate_limited"), QStringLiteral("x"), true), false},
        {standin::StandInFault::error(500, QStringLiteral("internal_error"), QStringLiteral("x")), false},
        {standin::StandInFault::drop(), false},
        {standin::StandInFault::response(200, "{}"), false},
    };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        coordinator_.reset();
        seedStoredSession(10);
        // Qt resends a request once when a reused connection drops, so a drop is scripted twice.
        service_->scriptFault("POST", QStringLiteral("/v1/auth/refresh"), c.fault, 2);
        // The caller gets an APIError in every case; what differs is whether the session outlives
        // it.
        EXPECT_THROW(test::runSync(coordinator().validAccessToken()), APIError) << i;
        // The fault is scripted twice, and a use left over would otherwise answer a refresh of the
        // next case.
        service_->clearFaults();
        EXPECT_EQ(coordinator().isSignedIn(), !c.ends) << i;
        EXPECT_EQ(store_->session.has_value(), !c.ends) << i;
    }
}

TEST_F(SessionCoordinatorTest, SignOutWhileARefreshIsHeldStaysSignedOut) {
    seedStoredSession(5);
    holdRefreshes();
    auto caller = startValidAccessToken();
    // Waits until the refresh has reached the service; signing out earlier would not test a
    // refresh in flight.
    ASSERT_TRUE(spinUntil([&] { return held_.size() == 1; }));
    test::runSync(coordinator().signOut());
    EXPECT_FALSE(coordinator().isSignedIn());

    releaseRefresh(); // the logout ended the refresh token: the service says unauthorized
    EXPECT_EQ(codeOf(caller), APIErrorCode::unauthorized);
    EXPECT_FALSE(coordinator().isSignedIn());
    EXPECT_FALSE(store_->session.has_value());
}

// Here the late answer is a success, unlike in the test above: clearLocalSession leaves the
// service's refresh token alone, so releaseRefresh finds it and issues a new session. The
// coordinator must notice that the session it was refreshing is gone and not store the result.
TEST_F(SessionCoordinatorTest, LateSuccessfulRefreshDoesNotBringTheOldSessionBack) {
    seedStoredSession(5);
    holdRefreshes();
    auto caller = startValidAccessToken();
    ASSERT_TRUE(spinUntil([&] { return held_.size() == 1; }));
    coordinator().clearLocalSession(); // signed out locally, the refresh token still valid at the service

    releaseRefresh();
    EXPECT_THROW(test::runSync(caller.result()), APIError);
    EXPECT_FALSE(coordinator().isSignedIn());
    EXPECT_FALSE(store_->session.has_value());
    // The tokens it minted belong to nobody: they are ended at the service too.
    ASSERT_TRUE(spinUntil([&] { return requestCount("POST", QStringLiteral("/v1/auth/logout")) == 1; }));
    // releaseRefresh removed the old refresh token and the logout removed the new one, so no token
    // is left.
    EXPECT_TRUE(service_->data().refreshTokens.isEmpty());
}

// A refusal may only end the session whose token was refused. The first user's refresh is held, a
// second user signs in, and only then does the 401 for the first arrive: the first caller gets the
// error, but the second session stays and no invalidation is reported.
TEST_F(SessionCoordinatorTest, StaleRefusalDoesNotEndTheNewerSession) {
    auto& accounts = service_->data().accounts;
    // The second account is a copy of the first with its own user ID and email, so it keeps the
    // same password. It is stored under its email, like the first.
    auto other = accounts.value(kEmail);
    other.userID = QStringLiteral("user-other");
    other.email = QStringLiteral("other@corvel.test");
    accounts.insert(other.email, other);

    seedStoredSession(5);
    holdRefreshes();
    int invalidations = 0;
    coordinator().setInvalidationHandler([&](std::optional<APIError>) { ++invalidations; });
    auto caller = startValidAccessToken();
    ASSERT_TRUE(spinUntil([&] { return held_.size() == 1; }));

    test::runSync(coordinator().signOut());
    const APIUser user = test::runSync(coordinator().signIn(other.email, other.password));
    EXPECT_EQ(user.id, QStringLiteral("user-other"));

    releaseRefresh(); // unauthorized: the old refresh token was logged out
    EXPECT_EQ(codeOf(caller), APIErrorCode::unauthorized);
    EXPECT_EQ(invalidations, 0);
    ASSERT_TRUE(coordinator().isSignedIn());
    EXPECT_EQ(coordinator().currentSession()->userID, QStringLiteral("user-other"));
    // Memory and store must agree on the second session; a late cleanup for the first could
    // otherwise clear just one of them.
    EXPECT_EQ(store_->session, coordinator().currentSession());
}

TEST_F(SessionCoordinatorTest, SignOutEndsLocallyEvenWhenTheServiceIsUnreachable) {
    seedStoredSession(600);
    seedCachedEntitlement();
    // The logout request gets no answer even when resent, yet signOut must return normally and
    // clear the session and the entitlement.
    service_->scriptFault("POST", QStringLiteral("/v1/auth/logout"), standin::StandInFault::drop(), 2);
    const QString device = store_->deviceID;
    test::runSync(coordinator().signOut());
    EXPECT_FALSE(coordinator().isSignedIn());
    EXPECT_FALSE(store_->session.has_value());
    EXPECT_FALSE(store_->entitlement.has_value());
    // Signing out leaves the device ID alone; it belongs to the installation, not to the session.
    EXPECT_EQ(store_->deviceID, device);
}

TEST_F(SessionCoordinatorTest, SignedOutCallersGetNotAuthenticatedWithoutARequest) {
    try {
        test::runSync(coordinator().validAccessToken());
        FAIL();
    } catch (const APIError& error) {
        // A missing session is told apart from a refused one: nothing was sent, so the kind is
        // notAuthenticated rather than an error from the service.
        EXPECT_EQ(error.kind(), APIError::Kind::notAuthenticated);
    }
    EXPECT_THROW(test::runSync(coordinator().refreshedAccessToken()), APIError);
    EXPECT_TRUE(service_->requests().isEmpty());
}

TEST_F(SessionCoordinatorTest, EntitlementRefreshSignedOutKeepsTheCachedCopy) {
    const CachedEntitlement cached = seedCachedEntitlement(1);
    test::LogCapture log;
    // refreshEntitlement does not throw when it fails: it logs the reason and returns the cached
    // copy.
    EXPECT_EQ(test::runSync(coordinator().refreshEntitlement()), cached);
    EXPECT_EQ(log.matching(QStringLiteral("Entitlement refresh failed, keeping cached copy: ")),
              QStringList{QStringLiteral(
                  "Entitlement refresh failed, keeping cached copy: You are signed out. Please sign in.")});
    EXPECT_TRUE(service_->requests().isEmpty());
}

TEST_F(SessionCoordinatorTest, EntitlementAndAccountReadsRenewTheCache) {
    seedStoredSession(600);
    // The clock moves before each read, so lastVerifiedAt can equal now only if that read renewed
    // the cache.
    clock_->advance(12);
    const auto cached = test::runSync(coordinator().refreshEntitlement());
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->lastVerifiedAt, clock_->now());
    EXPECT_EQ(store_->entitlement, cached);

    clock_->advance(30);
    // The account answer renews the cached entitlement too, without a separate entitlement request
    // by the test.
    const APIAccount account = test::runSync(coordinator().account());
    EXPECT_EQ(account.user.id, kUserID);
    EXPECT_EQ(coordinator().currentEntitlement()->lastVerifiedAt, clock_->now());
}

TEST_F(SessionCoordinatorTest, EntitlementAnswerForAUserWhoLeftIsNotCached) {
    seedStoredSession(600);
    // The delay keeps the answer back long enough for the session to be cleared after the request
    // has arrived but before its answer does.
    service_->scriptFault("GET", QStringLiteral("/v1/entitlement"), standin::StandInFault::delay(200));
    auto refresh = TaskHandle<std::optional<CachedEntitlement>>::start(
        [this](CancellationToken) { return coordinator().refreshEntitlement(); });
    ASSERT_TRUE(spinUntil([&] { return requestCount("GET", QStringLiteral("/v1/entitlement")) == 1; }));
    coordinator().clearLocalSession();
    // The answer belongs to a user who is no longer signed in. Caching it would leave that user's
    // entitlement behind for whoever signs in next.
    EXPECT_EQ(test::runSync(refresh.result()), std::nullopt);
    EXPECT_FALSE(store_->entitlement.has_value());
}

TEST_F(SessionCoordinatorTest, UpgradeRefusalIsReportedAndTheCacheKept) {
    seedStoredSession(600);
    service_->scriptFault(
        "GET", QStringLiteral("/v1/entitlement"),
        standin::StandInFault::error(426, QStringLiteral("upgrade_required"), QStringLiteral("old"), false,
                                     QJsonObject{{QStringLiteral("min_version"), QStringLiteral("9.0")}}));
    std::optional<APIError> refused;
    // The refusal reaches the app through this handler, since refreshEntitlement itself returns
    // the cached copy instead of throwing.
    coordinator().setUpgradeRequiredHandler([&](std::optional<APIError> error) { refused = error; });
    // No entitlement was seeded, so the cached copy is nullopt here.
    EXPECT_EQ(test::runSync(coordinator().refreshEntitlement()), std::nullopt);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(APIError::isUpgradeRequired(*refused));
    EXPECT_TRUE(coordinator().isSignedIn());
}

TEST_F(SessionCoordinatorTest, SignInAdoptsAndStoresTheSessionButKeepsTheCache) {
    const CachedEntitlement cached = seedCachedEntitlement(2);
    const APIUser user = test::runSync(coordinator().signIn(kEmail, QStringLiteral("corvel-demo")));
    EXPECT_EQ(user.id, kUserID);
    ASSERT_TRUE(store_->session.has_value());
    EXPECT_EQ(store_->session->userID, kUserID);
    EXPECT_EQ(store_->session->deviceID, store_->deviceID);
    EXPECT_EQ(store_->session->accessTokenExpiresAt, clock_->now().addSecs(3600));
    // Signing in by itself fetches no replacement into the cache, so the earlier copy still stands
    // afterwards.
    EXPECT_EQ(coordinator().currentEntitlement(), cached);
    // The login must name the same device ID that is stored with the session. If no login was
    // sent, value(0) yields an empty request and the comparison fails without reading past the
    // list.
    const QJsonObject body =
        service_->requestsTo("POST", QStringLiteral("/v1/auth/login")).value(0).jsonObject();
    EXPECT_EQ(body.value(QStringLiteral("device")).toObject().value(QStringLiteral("id")).toString(),
              store_->deviceID);
}

TEST_F(SessionCoordinatorTest, TokenLifetimesSaturateInTheFarFuture) {
    // Each lifetime is too long for a date counted in 64-bit milliseconds. 9.3e15 seconds would
    // still fit as whole seconds, but makes 9.3e18 milliseconds, just over the limit of about
    // 9.22e18. An overflow could wrap into the past and make every call refresh, so the expiry
    // must stay far ahead instead.
    const double lifetimes[] = {1e300, 9.3e15, std::numeric_limits<double>::max()};
    for (const double lifetime : lifetimes) {
        service_->data().sessionLifetimeSeconds = lifetime;
        test::runSync(coordinator().signIn(kEmail, QStringLiteral("corvel-demo")));
        ASSERT_TRUE(store_->session.has_value());
        EXPECT_GT(store_->session->accessTokenExpiresAt, clock_->now().addYears(50)) << lifetime;
        service_->clearRequests();
        // The far expiry must also work in the margin check: the token is handed out as it is,
        // with no refresh.
        EXPECT_EQ(test::runSync(coordinator().validAccessToken()), store_->session->accessToken) << lifetime;
        EXPECT_EQ(requestCount("POST", QStringLiteral("/v1/auth/refresh")), 0) << lifetime;
    }
}

TEST_F(SessionCoordinatorTest, FailedSignInChangesNothing) {
    // A wrong password while signed in must leave the running session in place, both in memory and
    // in the store.
    const StoredSession before = seedStoredSession(600);
    EXPECT_THROW(test::runSync(coordinator().signIn(kEmail, QStringLiteral("wrong"))), APIError);
    EXPECT_EQ(coordinator().currentSession(), before);
    EXPECT_EQ(store_->session, before);
}

TEST_F(SessionCoordinatorTest, AppleStateMustMatchExactly) {
    // The stand-in echoes the server state it was sent; a client state differing only in case fails.
    try {
        test::runSync(coordinator().signInWithApple(QStringLiteral("code"), QStringLiteral("abc-STATE"),
                                                    QStringLiteral("ABC-STATE")));
        FAIL();
    } catch (const BrowserCallbackError& error) {
        EXPECT_EQ(error.kind(), BrowserCallbackError::Kind::stateMismatch);
    }
    EXPECT_FALSE(coordinator().isSignedIn());
    // The same coordinator accepts a matching state afterwards, so the failed attempt leaves
    // nothing behind that blocks the next.
    EXPECT_EQ(test::runSync(coordinator().signInWithApple(QStringLiteral("code"), QStringLiteral("S"),
                                                          QStringLiteral("S")))
                  .id,
              kUserID);
}

TEST_F(SessionCoordinatorTest, RefreshKeepsTheDeviceIDOfTheSessionItReplaces) {
    // One second left forces the refresh. The device ID is rotated before it, so the store and the
    // session now name different devices, and the renewed session must carry the session's own ID,
    // not the store's.
    const StoredSession seeded = seedStoredSession(1);
    coordinator().rotateDeviceIdentity();
    EXPECT_NE(store_->deviceID, seeded.deviceID);
    test::runSync(coordinator().validAccessToken());
    EXPECT_EQ(coordinator().currentSession()->deviceID, seeded.deviceID);
}

TEST_F(SessionCoordinatorTest, KeychainWriteFailureIsLoggedAndReported) {
    // Saves now return false and leave the store unchanged. The sign-in must still succeed in
    // memory, with one report to the handler and a warning in the log.
    store_->failWrites = true;
    int reports = 0;
    coordinator().setPersistenceFailureHandler([&](KeychainBackend::Availability) { ++reports; });
    test::LogCapture log;
    test::runSync(coordinator().signIn(kEmail, QStringLiteral("corvel-demo")));
    EXPECT_TRUE(coordinator().isSignedIn()); // works for this run
    EXPECT_EQ(reports, 1);
    bool errorLine = false;
    for (const auto& line : log.lines())
        errorLine = errorLine || (line.type == QtWarningMsg &&
                                  line.message.startsWith(QStringLiteral("keychain.session_write_failed")));
    EXPECT_TRUE(errorLine);
}

// MARK: recording gate

APIEntitlement entitlementWith(qint64 limit, qint64 used, std::optional<qint64> perDay = std::nullopt,
                               std::optional<qint64> today = std::nullopt,
                               std::optional<QDateTime> dayEnd = std::nullopt) {
    // Without the daily arguments the entitlement has no daily limit, so only the period's seconds
    // count.
    APIEntitlement e;
    e.plan = QStringLiteral("pro");
    e.limits.transcriptionSeconds = limit;
    e.limits.transcriptionSecondsPerDay = perDay;
    e.usage.transcriptionSeconds = used;
    e.usage.transcriptionSecondsToday = today;
    e.periodEnd = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    e.dayEnd = dayEnd;
    return e;
}

TEST_F(SessionCoordinatorTest, RecordingGate) {
    const QDateTime now = clock_->now();
    using GateKind = RecordingAuthorization::Kind;
    struct Case {
        const char* name;
        bool signedIn;
        std::optional<CachedEntitlement> cache;
        GateKind expected;
    };
    // A verification counts for less than seven days: at 604800 seconds the grace is over, at
    // 604799 it is not, and a time in the future is accepted. At least 10 seconds must be left:
    // 3600 - 3591 = 9 is refused, 3600 - 3590 = 10 is allowed. Both limits apply, so 600 - 595 = 5
    // daily seconds refuse even with 36000 left in the period. Once dayEnd has passed, the daily
    // figures are ignored.
    const Case cases[] = {
        {"signed out with a cache", false, CachedEntitlement{entitlementWith(3600, 0), now},
         GateKind::signedOut},
        {"never verified", true, std::nullopt, GateKind::allowed},
        {"exactly seven days old", true, CachedEntitlement{entitlementWith(3600, 0), now.addSecs(-604800)},
         GateKind::graceExpired},
        {"one second younger", true, CachedEntitlement{entitlementWith(3600, 0), now.addSecs(-604799)},
         GateKind::allowed},
        {"verified in the future", true, CachedEntitlement{entitlementWith(3600, 0), now.addSecs(3600)},
         GateKind::allowed},
        {"9 s left", true, CachedEntitlement{entitlementWith(3600, 3591), now}, GateKind::quotaExceeded},
        {"10 s left", true, CachedEntitlement{entitlementWith(3600, 3590), now}, GateKind::allowed},
        {"over the limit, day plentiful", true,
         CachedEntitlement{entitlementWith(3600, 3700, 7200, 0, now.addSecs(60)), now},
         GateKind::quotaExceeded},
        {"5 daily seconds left", true,
         CachedEntitlement{entitlementWith(36000, 0, 600, 595, now.addSecs(60)), now},
         GateKind::quotaExceeded},
        {"day ended, period counts alone", true,
         CachedEntitlement{entitlementWith(36000, 0, 600, 595, now.addSecs(-1)), now}, GateKind::allowed},
    };
    for (const Case& c : cases) {
        coordinator_.reset();
        // The store outlives the coordinator, so a session seeded for an earlier case has to be
        // removed by hand.
        store_->session.reset();
        if (c.signedIn)
            seedStoredSession(600);
        // Set before coordinator() is called, so the new coordinator starts with this case's
        // entitlement; nullopt also clears the previous one.
        store_->entitlement = c.cache;
        const RecordingAuthorization result = coordinator().recordingAuthorization(now);
        EXPECT_EQ(result.kind(), c.expected) << c.name;
        // A quota refusal carries the entitlement it was based on, so the caller can show the
        // figures.
        if (c.expected == GateKind::quotaExceeded) {
            EXPECT_EQ(result.entitlement(), c.cache->entitlement) << c.name;
        }
        // An allowed recording carries an entitlement only if one was cached; a user never
        // verified is allowed without one.
        if (c.expected == GateKind::allowed) {
            EXPECT_EQ(result.entitlement().has_value(), c.cache.has_value()) << c.name;
        }
    }
}

} // namespace
} // namespace corvel
