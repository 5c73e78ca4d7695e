/*
 * Checks how a router pairs incoming callback URLs with the coroutines waiting for them. Each test
 * starts one or more waits as tasks, then delivers URLs, moves a manual clock or emits activity
 * signals, and reads how the wait ended. A wait ends with a URL when host and state fit, and
 * otherwise with a cancelled error, whether from timeout, abandonment or cancelling the task. The
 * router, clock, activity source and log capture are shared through the fixture, so waiter and
 * sleeper counts show whether a finished wait left something behind.
 */
#include "account/BrowserCallbackError.h"
#include "account/URLCallbackRouter.h"
#include "foundation/CancellationToken.h"
#include "foundation/TaskHandle.h"
#include "platform/ApplicationActivitySource.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using Expected = URLCallbackRouter::ExpectedCallbackState;

class URLCallbackRouterTest : public ::testing::Test {
protected:
    // Tests deliver a URL straight after this call and expect a match, so the waiter must be
    // registered by the time it returns, without a turn of the event loop.
    TaskHandle<QUrl> wait(const QString& host, Expected expecting, double timeout = 300) {
        return TaskHandle<QUrl>::start(
            [this, host, expecting, timeout](CancellationToken token) -> QCoro::Task<QUrl> {
                co_return co_await router_.awaitCallback(host, expecting, timeout, token);
            });
    }

    // Runs the event loop until the wait ends; gives its URL or the kind of its error.
    static std::variant<QUrl, BrowserCallbackError::Kind> outcome(const TaskHandle<QUrl>& handle) {
        // Only BrowserCallbackError becomes a value. Another exception, such as CancellationError,
        // leaves this function and fails the test.
        try {
            return test::runSync(handle.result());
        } catch (const BrowserCallbackError& error) {
            return error.kind();
        }
    }

    // Lets queued work run before a test asserts that a wait is still open. Without these passes
    // isFinished() could be false merely because the event loop had no chance to run.
    static void turn() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Declared before router_, which takes it and the activity source's address in its
    // constructor. Members are destroyed in reverse order, so both outlive the router.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    ApplicationActivitySource activity_;
    URLCallbackRouter router_{QStringLiteral("corvel"), clock_, &activity_};
    test::LogCapture log_;
};

TEST_F(URLCallbackRouterTest, ExactWaiterGetsTheURLWithItsState) {
    auto handle = wait(QStringLiteral("auth"), Expected::exact(QStringLiteral("S1")));
    const QUrl url(QStringLiteral("corvel://auth/callback?code=abc&state=S1&extra=1"));
    EXPECT_TRUE(router_.deliver(url));
    EXPECT_EQ(std::get<QUrl>(outcome(handle)), url);
    EXPECT_EQ(router_.waiterCount(), 0);
    // The observers went with the waiter: leaving and returning changes nothing any more.
    Q_EMIT activity_.resignedActive();
    Q_EMIT activity_.becameActive();
    // Zero sleepers means that neither the 300 second timeout nor a countdown started by the
    // signals above is still pending.
    EXPECT_EQ(clock_->sleeperCount(), 0);
}

// A refused URL must cost the waiter nothing: after five misses the same waiter still accepts its
// own state.
TEST_F(URLCallbackRouterTest, UnmatchedURLsAreLoggedAndLeaveTheWaiterWaiting) {
    auto handle = wait(QStringLiteral("auth"), Expected::exact(QStringLiteral("S1")));
    struct Case {
        const char* url;
        const char* line;
    };
    // The rows cover a wrong state, no state, a state key without a value, a repeated state and
    // another host. A key without "=" counts as no state. With "state=S2&state=S1" the expected S1
    // is present but comes second, and that is not a match.
    const Case cases[] = {
        {"corvel://auth/callback?code=abc&state=S2",
         "oauth.callback_unmatched host=auth waiting_on_host=true has_state=true"},
        {"corvel://auth/callback?code=abc",
         "oauth.callback_unmatched host=auth waiting_on_host=true has_state=false"},
        {"corvel://auth/callback?code=abc&state",
         "oauth.callback_unmatched host=auth waiting_on_host=true has_state=false"},
        {"corvel://auth/callback?state=S2&state=S1",
         "oauth.callback_unmatched host=auth waiting_on_host=true has_state=true"},
        {"corvel://connector/callback?state=S1",
         "oauth.callback_unmatched host=connector waiting_on_host=false has_state=true"},
    };
    for (const Case& c : cases) {
        log_.clear();
        EXPECT_FALSE(router_.deliver(QUrl(QString::fromUtf8(c.url)))) << c.url;
        // Compares the whole message list, so each miss logs exactly one line, and that line
        // carries flags instead of the state or code received.
        EXPECT_EQ(log_.messages(QStringLiteral("Lifecycle")), QStringList{QString::fromUtf8(c.line)})
            << c.url;
    }
    EXPECT_EQ(router_.waiterCount(), 1);
    EXPECT_FALSE(handle.isFinished());
    // Another path still matches: only host and state count.
    EXPECT_TRUE(router_.deliver(QUrl(QStringLiteral("corvel://auth/other?state=S1"))));
    EXPECT_TRUE(std::holds_alternative<QUrl>(outcome(handle)));
}

TEST_F(URLCallbackRouterTest, ForeignSchemesAndHostlessURLsAreIgnoredSilently) {
    // An opaque waiter is used so that the state cannot be what makes a URL fail; only scheme and
    // host are left to decide.
    auto handle = wait(QStringLiteral("auth"), Expected::opaqueToTheClient());
    EXPECT_FALSE(router_.deliver(QUrl(QStringLiteral("corvel-dev://auth/callback?state=S"))));
    EXPECT_FALSE(router_.deliver(QUrl(QStringLiteral("https://auth/callback?state=S"))));
    // Without "//" the word after the colon is a path, so the URL has the right scheme but no
    // host. The next one has no scheme at all.
    EXPECT_FALSE(router_.deliver(QUrl(QStringLiteral("corvel:auth?state=S"))));
    EXPECT_FALSE(router_.deliver(QUrl(QStringLiteral("auth/callback?state=S"))));
    EXPECT_TRUE(log_.messages().isEmpty());
    EXPECT_EQ(router_.waiterCount(), 1);
    // The wait is still open after the four refusals, so it is cancelled here to end it within the
    // test.
    handle.cancel();
    EXPECT_EQ(std::get<BrowserCallbackError::Kind>(outcome(handle)), BrowserCallbackError::Kind::cancelled);
}

// When several waiters would accept the same URL, the one that registered first gets it, and a
// delivery uses up one waiter only. The first URL therefore ends the first wait and leaves one
// waiter for the second URL.
TEST_F(URLCallbackRouterTest, OpaqueWaiterAcceptsAnyStateOrNone) {
    auto first = wait(QStringLiteral("connector"), Expected::opaqueToTheClient());
    auto second = wait(QStringLiteral("connector"), Expected::opaqueToTheClient());
    EXPECT_TRUE(router_.deliver(QUrl(QStringLiteral("corvel://connector/callback?code=1&state=anything"))));
    EXPECT_EQ(router_.waiterCount(), 1);
    EXPECT_TRUE(router_.deliver(QUrl(QStringLiteral("corvel://connector/callback?code=2"))));
    EXPECT_EQ(std::get<QUrl>(outcome(first)).query(), QStringLiteral("code=1&state=anything"));
    EXPECT_EQ(std::get<QUrl>(outcome(second)).query(), QStringLiteral("code=2"));
}

TEST_F(URLCallbackRouterTest, TwoExactWaitersOnOneHostEachGetTheirOwnState) {
    auto a = wait(QStringLiteral("auth"), Expected::exact(QStringLiteral("A")));
    auto b = wait(QStringLiteral("auth"), Expected::exact(QStringLiteral("B")));
    // B is delivered first although A registered first, so a router that went by order instead of
    // state would hand out the wrong URL.
    EXPECT_TRUE(router_.deliver(QUrl(QStringLiteral("corvel://auth/callback?state=B&code=b"))));
    EXPECT_TRUE(router_.deliver(QUrl(QStringLiteral("corvel://auth/callback?state=A&code=a"))));
    EXPECT_EQ(std::get<QUrl>(outcome(a)).query(), QStringLiteral("state=A&code=a"));
    EXPECT_EQ(std::get<QUrl>(outcome(b)).query(), QStringLiteral("state=B&code=b"));
}

// Uses the default timeout of 300 seconds: at 299 the wait is open, and one more second ends it at
// exactly 300.
TEST_F(URLCallbackRouterTest, TimeoutEndsTheWaitAsCancelledAndLateCallbacksAreLost) {
    auto handle = wait(QStringLiteral("auth"), Expected::exact(QStringLiteral("S")));
    clock_->advance(299);
    turn();
    EXPECT_FALSE(handle.isFinished());
    clock_->advance(1);
    EXPECT_EQ(std::get<BrowserCallbackError::Kind>(outcome(handle)), BrowserCallbackError::Kind::cancelled);
    EXPECT_TRUE(log_.contains(QStringLiteral("oauth.callback_timeout host=auth")));
    log_.clear();
    // The state is right, but the timeout removed the waiter, so the URL is logged with
    // waiting_on_host=false and not kept for a later wait.
    EXPECT_FALSE(router_.deliver(QUrl(QStringLiteral("corvel://auth/callback?state=S&code=c"))));
    EXPECT_TRUE(log_.contains(
        QStringLiteral("oauth.callback_unmatched host=auth waiting_on_host=false has_state=true")));
}

TEST_F(URLCallbackRouterTest, ZeroOrNegativeTimeoutCancelsAtOnce) {
    for (const double timeout : {0.0, -5.0}) {
        auto handle = wait(QStringLiteral("auth"), Expected::opaqueToTheClient(), timeout);
        // The clock is not advanced, so the result has to come without time passing. A sleep that
        // waited for the next advance would hang here.
        EXPECT_EQ(std::get<BrowserCallbackError::Kind>(outcome(handle)),
                  BrowserCallbackError::Kind::cancelled);
        EXPECT_EQ(router_.waiterCount(), 0);
    }
}

TEST_F(URLCallbackRouterTest, ReturningWithoutACallbackAbandonsAfterTwoSeconds) {
    auto handle = wait(QStringLiteral("auth"), Expected::exact(QStringLiteral("S")));
    // Becoming active without having left first starts nothing.
    Q_EMIT activity_.becameActive();
    // Five seconds is longer than the two second grace period, so a countdown wrongly started by
    // the signal above would have ended the wait by now.
    clock_->advance(5);
    turn();
    EXPECT_FALSE(handle.isFinished());

    Q_EMIT activity_.resignedActive();
    Q_EMIT activity_.becameActive();
    // The countdown begins at the return: 1.9 seconds leaves the wait open and a further 0.1
    // completes the two. The clock has then moved 7 seconds in all, far from the 300 second
    // timeout, so abandonment must be the cause.
    clock_->advance(1.9);
    turn();
    EXPECT_FALSE(handle.isFinished());
    clock_->advance(0.1);
    EXPECT_EQ(std::get<BrowserCallbackError::Kind>(outcome(handle)), BrowserCallbackError::Kind::cancelled);
    EXPECT_TRUE(log_.contains(QStringLiteral("oauth.callback_abandoned host=auth")));
}

TEST_F(URLCallbackRouterTest, CallbackInsideTheTwoSecondsWins) {
    auto handle = wait(QStringLiteral("auth"), Expected::exact(QStringLiteral("S")));
    Q_EMIT activity_.resignedActive();
    Q_EMIT activity_.becameActive();
    clock_->advance(1);
    EXPECT_TRUE(router_.deliver(QUrl(QStringLiteral("corvel://auth/callback?state=S&code=c"))));
    // Runs past the two second mark before the result is read. A wait that already has its URL
    // must not turn into an abandoned one.
    clock_->advance(5);
    EXPECT_TRUE(std::holds_alternative<QUrl>(outcome(handle)));
    EXPECT_FALSE(log_.contains(QStringLiteral("oauth.callback_abandoned host=auth")));
}

TEST_F(URLCallbackRouterTest, CancellingTheWaitingTaskEndsItQuietly) {
    auto handle = wait(QStringLiteral("auth"), Expected::exact(QStringLiteral("S")));
    handle.cancel();
    EXPECT_EQ(std::get<BrowserCallbackError::Kind>(outcome(handle)), BrowserCallbackError::Kind::cancelled);
    EXPECT_EQ(router_.waiterCount(), 0);
    // The log is empty as a whole: cancelling is a decision of the caller, so it writes neither a
    // timeout nor an abandoned line.
    EXPECT_TRUE(log_.messages().isEmpty());
}

TEST_F(URLCallbackRouterTest, AlreadyCancelledTaskRegistersNothing) {
    CancellationSource source;
    source.cancel();
    // Calls the router directly because the token must be cancelled before the wait begins. The
    // exception is then CancellationError, while cancelling a running wait gives
    // BrowserCallbackError with the kind cancelled.
    EXPECT_THROW(test::runSync(router_.awaitCallback(QStringLiteral("auth"), Expected::opaqueToTheClient(),
                                                     300, source.token())),
                 CancellationError);
    EXPECT_EQ(router_.waiterCount(), 0);
    EXPECT_EQ(clock_->sleeperCount(), 0);
}

} // namespace
} // namespace corvel
