/*
 * Checks when the app delegate asks for the main window and when it asks to come to the front. Two
 * counters hang on its signals, and the tests compare them before and after turns of the event
 * loop, because requests for the window come on a later turn. URLs go through the shared callback
 * router, where a waiting task has to be in place before they are opened.
 */
#include "account/URLCallbackRouter.h"
#include "app/CorvelAppDelegate.h"
#include "support/Coro.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::spinUntil;

// What the delegate did: routes to the main window and activations of the application.
struct DelegateCounts {
    int routes = 0;
    int activations = 0;
};

// Returns only the connection for routes, so a test can cut that one while activations are still
// counted.
QMetaObject::Connection count(CorvelAppDelegate& delegate, DelegateCounts& counts) {
    QObject::connect(&delegate, &CorvelAppDelegate::activationRequested, [&counts] { ++counts.activations; });
    return QObject::connect(&delegate, &CorvelAppDelegate::initialWindowRouteRequested,
                            [&counts] { ++counts.routes; });
}

TEST(CorvelAppDelegateTest, RoutesToTheWindowOnALaterTurnAfterLaunchingAndOnReopenWithoutWindows) {
    CorvelAppDelegate delegate;
    DelegateCounts counts;
    const QMetaObject::Connection routing = count(delegate, counts);

    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(counts.routes, 0) << "never inside the end of launching";
    ASSERT_TRUE(spinUntil([&] { return counts.routes == 1; }, 5000));

    // The argument says whether a window is visible: false routes to the window, true only
    // activates.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    ASSERT_TRUE(spinUntil([&] { return counts.routes == 2; }, 5000));
    EXPECT_EQ(counts.activations, 0);

    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    ASSERT_TRUE(spinUntil([&] { return counts.activations == 1; }, 5000));
    EXPECT_EQ(counts.routes, 2) << "a visible window is only brought forward";

    // Nobody listening when the turn comes: nothing happens, nothing is retried.
    QObject::disconnect(routing);
    delegate.applicationDidFinishLaunching();
    // Leaves 100 ms for a late or repeated request to show.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(counts.routes, 2);
}

TEST(CorvelAppDelegateTest, ComesForwardOnceForEveryURLTheRouterTakes) {
    CorvelAppDelegate delegate;
    DelegateCounts counts;
    count(delegate, counts);
    URLCallbackRouter& router = URLCallbackRouter::shared();
    // Started before any URL is opened, so that the router has a waiter for "auth".
    const auto waiting = test::startTask(router.awaitCallback(
        QStringLiteral("auth"), URLCallbackRouter::ExpectedCallbackState::opaqueToTheClient(), 30));
    const QString scheme = router.callbackScheme();

    delegate.openURLs({});
    EXPECT_EQ(counts.activations, 0);
    // The first URL has the right scheme but no waiter for its host, and the last has another
    // scheme. Only the middle one matches.
    delegate.openURLs({QUrl(scheme + QStringLiteral("://unexpected/callback")),
                       QUrl(scheme + QStringLiteral("://auth/callback?code=road")),
                       QUrl(QStringLiteral("https://example.com/"))});
    EXPECT_EQ(counts.activations, 1) << "only the URL a waiter took brings the app forward";
    EXPECT_TRUE(spinUntil([&] { return waiting->done(); }, 5000));
    EXPECT_EQ(counts.routes, 0);
}

} // namespace
} // namespace corvel
