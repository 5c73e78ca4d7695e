/*
 * Runs several SingleInstance objects in one process against a private session bus, each on its
 * own connection, so that they look like separate launches of the app. The first to claim the
 * application ID becomes primary; a later one is secondary and forwards its URLs, or a bare
 * activation, to the first, which announces them as signals. claim() therefore has to come before
 * forward(), and the order of the claims decides the roles.
 */
#include "platform/SingleInstance.h"
#include "support/Coro.h"
#include "support/PrivateSessionBus.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvel {
namespace {

const QString kAppID = QStringLiteral("com.corvel.app.dev");

class SingleInstanceTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a bus.
    void SetUp() override { ASSERT_TRUE(bus_.isRunning()); }
    test::PrivateSessionBus bus_;
};

TEST_F(SingleInstanceTest, ObjectPathFollowsTheApplicationID) {
    EXPECT_EQ(SingleInstance::objectPath(QStringLiteral("com.corvel.app")),
              QStringLiteral("/com/corvel/app"));
    EXPECT_EQ(SingleInstance::objectPath(QStringLiteral("com.corvel.app.staging")),
              QStringLiteral("/com/corvel/app/staging"));
    // D-Bus object paths allow only letters, digits and underscores between slashes, so the hyphen
    // becomes an underscore.
    EXPECT_EQ(SingleInstance::objectPath(QStringLiteral("com.corvel.my-app")),
              QStringLiteral("/com/corvel/my_app"));
}

TEST_F(SingleInstanceTest, SecondLaunchForwardsItsURLsToTheFirst) {
    SingleInstance first(kAppID, bus_.connection(QStringLiteral("first")));
    SingleInstance second(kAppID, bus_.connection(QStringLiteral("second")));
    ASSERT_EQ(test::runSync(first.claim()), SingleInstance::Role::primary);
    ASSERT_EQ(test::runSync(second.claim()), SingleInstance::Role::secondary);

    // The spy is attached before the forward, as a signal sent earlier would be lost.
    QSignalSpy received(&first, &SingleInstance::urlsReceived);
    const QList<QUrl> urls{QUrl(QStringLiteral("corvel-dev://auth/callback?code=X&state=S")),
                           QUrl(QStringLiteral("corvel-dev://connector/callback?code=Y%20Z&state=T"))};
    EXPECT_TRUE(test::runSync(second.forward(urls)));
    ASSERT_TRUE(test::spinUntil([&] { return received.count() == 1; }));
    // The URLs must arrive in order and unchanged, including the encoded space in "Y%20Z".
    EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), urls);
}

TEST_F(SingleInstanceTest, LaunchWithoutURLsActivatesTheFirst) {
    SingleInstance first(kAppID, bus_.connection(QStringLiteral("first")));
    SingleInstance second(kAppID, bus_.connection(QStringLiteral("second")));
    ASSERT_EQ(test::runSync(first.claim()), SingleInstance::Role::primary);
    ASSERT_EQ(test::runSync(second.claim()), SingleInstance::Role::secondary);

    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    QSignalSpy received(&first, &SingleInstance::urlsReceived);
    // An empty list means a plain second launch: the first instance is asked to come forward and
    // must not report an empty set of URLs.
    EXPECT_TRUE(test::runSync(second.forward({})));
    ASSERT_TRUE(test::spinUntil([&] { return activated.count() == 1; }));
    EXPECT_EQ(received.count(), 0);
}

TEST_F(SingleInstanceTest, TheLaunchsActivationTokenGoesAlongBeforeItsActivationOrURLs) {
    SingleInstance first(kAppID, bus_.connection(QStringLiteral("first")));
    SingleInstance second(kAppID, bus_.connection(QStringLiteral("second")));
    ASSERT_EQ(test::runSync(first.claim()), SingleInstance::Role::primary);
    ASSERT_EQ(test::runSync(second.claim()), SingleInstance::Role::secondary);

    struct Case {
        QList<QUrl> urls;
        QString token;
    };
    // A token with an activation, a token with URLs, and no token at all.
    const Case cases[] = {
        {{}, QStringLiteral("token-activate")},
        {{QUrl(QStringLiteral("corvel-dev://auth/callback?code=X&state=S"))}, QStringLiteral("token-open")},
        {{}, QString()},
    };
    for (const Case& given : cases) {
        QStringList order;
        QString received;
        // Ends the connections with each pass. The lambdas refer to this pass's order and
        // received, and would otherwise still run in the next one, after those are gone.
        QObject scope;
        QObject::connect(&first, &SingleInstance::activationTokenReceived, &scope, [&](const QString& token) {
            order.append(QStringLiteral("token"));
            received = token;
        });
        QObject::connect(&first, &SingleInstance::activationRequested, &scope,
                         [&] { order.append(QStringLiteral("activate")); });
        QObject::connect(&first, &SingleInstance::urlsReceived, &scope,
                         [&] { order.append(QStringLiteral("open")); });
        EXPECT_TRUE(test::runSync(second.forward(given.urls, given.token)));
        const QString call = given.urls.isEmpty() ? QStringLiteral("activate") : QStringLiteral("open");
        // The token is due before the call, so once the call has been seen the recorded order is
        // complete.
        ASSERT_TRUE(test::spinUntil([&] { return order.contains(call); }));
        if (given.token.isEmpty()) {
            EXPECT_EQ(order, QStringList{call}) << "no token, no token signal";
        } else {
            EXPECT_EQ(order, (QStringList{QStringLiteral("token"), call}));
            EXPECT_EQ(received, given.token);
        }
    }
}

TEST_F(SingleInstanceTest, NameIsFreeAgainOnceTheFirstInstanceEnds) {
    {
        // The inner block ends the first instance, which must give up the name for the next claim
        // to succeed.
        SingleInstance first(kAppID, bus_.connection(QStringLiteral("first")));
        ASSERT_EQ(test::runSync(first.claim()), SingleInstance::Role::primary);
    }
    SingleInstance next(kAppID, bus_.connection(QStringLiteral("next")));
    EXPECT_EQ(test::runSync(next.claim()), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, ForwardWithNobodyRunningFails) {
    SingleInstance lone(kAppID, bus_.connection(QStringLiteral("lone")));
    // With no owner of the name, forward reports false instead of waiting for one.
    EXPECT_FALSE(test::runSync(lone.forward({QUrl(QStringLiteral("corvel-dev://auth/callback"))})));
}

TEST_F(SingleInstanceTest, NoBusMeansRunningAlone) {
    // The socket does not exist, so the connection is never made, and claim() reports unavailable
    // rather than a role.
    SingleInstance alone(kAppID, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("nowhere")));
    EXPECT_EQ(test::runSync(alone.claim()), SingleInstance::Role::unavailable);
    // This connection was not made through bus_, so the test removes its name from Qt itself.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace
} // namespace corvel
