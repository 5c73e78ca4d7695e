/*
 * Checks the browser sign-in callback in two halves: the parsing of a callback URL into a code and
 * a state, and the live wait that opens a browser and lasts until the router is handed a matching
 * URL. The parsing cases are static calls and compare either the returned pair or the kind of
 * error thrown. The waiting cases start a run, act on the router or the cancellation token, then
 * pump the result. When a run ends without a callback, the router's waiter count must be back at
 * zero, so that no abandoned wait is left to claim a later URL.
 */
#include "account/BrowserCallbackError.h"
#include "account/BrowserCallbackSession.h"
#include "account/RecordingURLOpener.h"
#include "foundation/AppLanguage.h"
#include "foundation/TaskHandle.h"
#include "foundation/UserDefaults.h"
#include "platform/ApplicationActivitySource.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using Callback = BrowserCallbackSession::Callback;
using Kind = BrowserCallbackError::Kind;

// Runs the body and turns the BrowserCallbackError it throws into its kind, so a case fits in one
// EXPECT_EQ. An exception of another type passes through to the test.
Kind kindOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const BrowserCallbackError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no BrowserCallbackError";
    // ADD_FAILURE records the failure without leaving the function, so a value is still needed; a
    // case that expects failed is reported all the same.
    return Kind::failed;
}

QUrl url(const char* text) {
    return QUrl(QString::fromUtf8(text));
}

TEST(BrowserCallbackSchemeTest, FlavourSuffixDecidesTheScheme) {
    // Only a lower-case suffix at the very end counts. In com.corvel.dev.app the dev sits in the
    // middle and in com.corvel.app.DEV the case differs, so both fall back to corvel, as does a
    // missing identifier.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("com.corvel.app.dev"), QStringLiteral("corvel-dev")},
        {QStringLiteral("com.corvel.app.staging"), QStringLiteral("corvel-staging")},
        {QStringLiteral("com.corvel.app"), QStringLiteral("corvel")},
        {QStringLiteral("com.corvel.dev.app"), QStringLiteral("corvel")},
        {QStringLiteral("com.corvel.app.DEV"), QStringLiteral("corvel")},
        {std::nullopt, QStringLiteral("corvel")},
    };
    for (const auto& [bundle, scheme] : cases)
        EXPECT_EQ(BrowserCallbackSession::callbackScheme(bundle), scheme)
            << bundle.value_or(QStringLiteral("none")).toStdString();
}

TEST(BrowserCallbackParseTest, ExactStateGivesTrimmedCodeAndExpectedState) {
    // The code decodes to a space, abc and a newline, and comes back as abc.
    EXPECT_EQ(BrowserCallbackSession::callback(url("corvel://auth/callback?code=%20abc%0A&state=S"),
                                               QStringLiteral("S")),
              (Callback{QStringLiteral("abc"), QStringLiteral("S")}));
}

TEST(BrowserCallbackParseTest, ExactStateFailures) {
    test::LogCapture log;
    struct Case {
        const char* url;
        Kind kind;
        const char* line; // nullptr: nothing logged
    };
    // The state is judged before the code: the access_denied URL lacks both and gives
    // stateMismatch. The state is not trimmed, so S%20 decodes to two characters and is refused
    // where one was expected. A bare "state" without a value is logged as not present. The log
    // line carries lengths and flags, not the state or the code themselves.
    const Case cases[] = {
        {"corvel://auth/callback?code=&state=S", Kind::missingCode, nullptr},
        {"corvel://auth/callback?code=%20%20&state=S", Kind::missingCode, nullptr},
        {"corvel://auth/callback?state=S", Kind::missingCode, nullptr},
        {"corvel://auth/callback?code=abc&state=S%20", Kind::stateMismatch,
         "oauth.callback_state_rejected present=true expected_length=1 received_length=2 has_code=true "
         "has_error=false"},
        {"corvel://auth/callback?error=access_denied", Kind::stateMismatch,
         "oauth.callback_state_rejected present=false expected_length=1 received_length=0 has_code=false "
         "has_error=true"},
        {"corvel://auth/callback?code=abc&state", Kind::stateMismatch,
         "oauth.callback_state_rejected present=false expected_length=1 received_length=0 has_code=true "
         "has_error=false"},
    };
    for (const Case& c : cases) {
        // Without this a case would also see the lines logged by the cases before it.
        log.clear();
        EXPECT_EQ(kindOf([&] { BrowserCallbackSession::callback(url(c.url), QStringLiteral("S")); }), c.kind)
            << c.url;
        const QStringList expected = c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList{};
        EXPECT_EQ(log.messages(QStringLiteral("Network")), expected) << c.url;
    }
}

TEST(BrowserCallbackParseTest, OpaqueStateIsReturnedAsReceived) {
    // With no expected state to compare, the received one keeps its spaces, yet one made only of
    // blanks counts as missing.
    EXPECT_EQ(BrowserCallbackSession::callback(url("corvel://connector/callback?code=c&state=%20s%20")),
              (Callback{QStringLiteral("c"), QStringLiteral(" s ")}));
    EXPECT_EQ(
        kindOf([] { BrowserCallbackSession::callback(url("corvel://connector/callback?code=c&state=%20")); }),
        Kind::missingState);
    EXPECT_EQ(kindOf([] { BrowserCallbackSession::callback(url("corvel://connector/callback?code=c")); }),
              Kind::missingState);
    // A provider error has no kind of its own here; with a state present it shows up as a missing
    // code.
    EXPECT_EQ(kindOf([] {
                  BrowserCallbackSession::callback(url("corvel://connector/callback?error=denied&state=s"));
              }),
              Kind::missingCode);
}

TEST(BrowserCallbackErrorTest, OnlyCancelledHasNoText) {
    UserDefaults defaults;
    // The text follows the language persisted in the defaults that are passed in, so Indonesian is
    // stored first. The detail "x" given to failed does not reach the user.
    AppLanguage(AppLanguage::Indonesian).persist(defaults);
    EXPECT_EQ(BrowserCallbackError::cancelled().errorDescription(defaults), std::nullopt);
    for (const auto& error :
         {BrowserCallbackError::failed(QStringLiteral("x")), BrowserCallbackError::stateMismatch(),
          BrowserCallbackError::missingState(), BrowserCallbackError::missingCode()})
        EXPECT_EQ(error.errorDescription(defaults),
                  QStringLiteral("Masuk melalui peramban tidak selesai. Silakan coba lagi."))
            << error.what();
}

// Members are declared in the order they depend on each other: the router points at the activity
// source and the session at the router, so destruction in reverse order never leaves a pointer to
// a dead object.
class BrowserCallbackSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    ApplicationActivitySource activity_;
    URLCallbackRouter router_{QStringLiteral("corvel"), clock_, &activity_};
    std::shared_ptr<test::RecordingURLOpener> browser_ = std::make_shared<test::RecordingURLOpener>();
    BrowserCallbackSession session_{&router_, browser_};
};

TEST_F(BrowserCallbackSessionTest, OpensTheStartURLAndReturnsTheCallback) {
    const QUrl start(QStringLiteral("https://api.example.com/v1/auth/oauth/google/start?state=S"));
    // The task has to reach its wait before start returns: the opened URL is checked and the
    // callback delivered without a turn of the event loop in between.
    auto run = TaskHandle<Callback>::start([&](CancellationToken token) {
        return session_.run(start, QStringLiteral("S"), QStringLiteral("auth"), token);
    });
    EXPECT_EQ(browser_->opened, QList<QUrl>{start});
    EXPECT_TRUE(router_.deliver(url("corvel://auth/callback?code=C&state=S")));
    EXPECT_EQ(test::runSync(run.result()), (Callback{QStringLiteral("C"), QStringLiteral("S")}));
}

TEST_F(BrowserCallbackSessionTest, BrowserThatCannotOpenFailsAndLeavesNoWaiter) {
    browser_->succeeds = false;
    try {
        test::runSync(
            session_.runWithOpaqueCallbackState(url("https://x/start"), QStringLiteral("connector")));
        // Reached only when the run returns instead of throwing.
        FAIL();
    } catch (const BrowserCallbackError& error) {
        EXPECT_EQ(error, BrowserCallbackError::failed(QStringLiteral("Could not open a browser.")));
    }
    EXPECT_EQ(router_.waiterCount(), 0);
}

TEST_F(BrowserCallbackSessionTest, AlreadyCancelledRunStillOpensTheBrowserThenFails) {
    // Cancelled before it begins, the run still opens the browser once and ends in
    // CancellationError, not in a BrowserCallbackError.
    CancellationSource source;
    source.cancel();
    EXPECT_THROW(test::runSync(session_.run(url("https://x/start"), QStringLiteral("S"),
                                            QStringLiteral("auth"), source.token())),
                 CancellationError);
    EXPECT_EQ(browser_->opened.size(), 1);
    EXPECT_EQ(router_.waiterCount(), 0);
}

TEST_F(BrowserCallbackSessionTest, CancellingTheCallerEndsTheWait) {
    auto run = TaskHandle<Callback>::start([&](CancellationToken token) {
        return session_.run(url("https://x/start"), QStringLiteral("S"), QStringLiteral("auth"), token);
    });
    // Shows that the run is already waiting, so the cancel below hits the wait and not the start.
    EXPECT_EQ(router_.waiterCount(), 1);
    run.cancel();
    // Cancelled in mid-wait, the run reports BrowserCallbackError of kind cancelled, the one kind
    // without a text for the user.
    EXPECT_EQ(kindOf([&] { test::runSync(run.result()); }), Kind::cancelled);
    EXPECT_EQ(router_.waiterCount(), 0);
}

} // namespace
} // namespace corvel
