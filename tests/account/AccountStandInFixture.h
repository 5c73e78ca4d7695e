#pragma once

#include "account/MemorySessionStore.h"
#include "account/SessionCoordinator.h"
#include "api/LiveCorvelAPIClient.h"
#include "standin/StandInService.h"
#include "support/Coro.h"
#include "support/ManualClock.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>

namespace corvel::test {

// The stand-in service on a free loopback port, a live client pointed at it, a manual clock and an
// in-memory session store; the coordinator is built on demand so a test can seed the store first.
class AccountStandInFixture : public ::testing::Test {
protected:
    static inline const QString kEmail = QStringLiteral("demo@corvel.test");
    static inline const QString kUserID = QStringLiteral("user-demo");

    void SetUp() override {
        service_ = std::make_unique<standin::StandInService>();
        ASSERT_TRUE(service_->listen());
        network_ = std::make_unique<QNetworkAccessManager>();
        client_ = std::make_shared<LiveCorvelAPIClient>(
            APIConfiguration(service_->baseURL(), service_->origin()), network_.get());
    }

    void TearDown() override {
        // Nothing may still wait on the network when the objects it refers to go.
        spinUntil([] { return false; }, 50);
    }

    // A session the stand-in knows, stored as if left by an earlier run, expiring `secondsLeft` from
    // now.
    StoredSession seedStoredSession(double secondsLeft, const QString& email = kEmail) {
        const QJsonObject issued =
            service_->data().issueSession(email).value(QStringLiteral("session")).toObject();
        StoredSession session;
        session.accessToken = issued.value(QStringLiteral("access_token")).toString();
        session.refreshToken = issued.value(QStringLiteral("refresh_token")).toString();
        session.accessTokenExpiresAt = clock_->now().addMSecs(static_cast<qint64>(secondsLeft * 1000));
        session.deviceID = store_->loadOrCreateDeviceID();
        session.userID = service_->data().accounts.value(email).userID;
        session.email = email;
        store_->session = session;
        return session;
    }

    // The stand-in's default entitlement, cached as if last confirmed `daysAgo` days ago.
    CachedEntitlement seedCachedEntitlement(int daysAgo = 0) {
        store_->entitlement =
            CachedEntitlement{APIEntitlement::fromJson(standin::StandInData::defaultEntitlement()),
                              clock_->now().addDays(-daysAgo)};
        return *store_->entitlement;
    }

    // The next refresh is refused as the service refuses a session that has ended.
    void refuseNextRefresh() {
        service_->scriptFault(
            "POST", QStringLiteral("/v1/auth/refresh"),
            standin::StandInFault::error(401, QStringLiteral("unauthorized"), QStringLiteral("gone")));
    }

    SessionCoordinator& coordinator() {
        if (!coordinator_)
            coordinator_ = std::make_unique<SessionCoordinator>(client_, store_, clock_);
        return *coordinator_;
    }

    int requestCount(const QByteArray& method, const QString& path) const {
        return static_cast<int>(service_->requestsTo(method, path).size());
    }

    std::unique_ptr<standin::StandInService> service_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<LiveCorvelAPIClient> client_;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<MemorySessionStore> store_ = std::make_shared<MemorySessionStore>();
    std::unique_ptr<SessionCoordinator> coordinator_;
};

} // namespace corvel::test
