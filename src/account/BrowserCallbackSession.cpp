/*
 * Runs a browser hand-off and turns the returned URL into a code and a state. Both run variants go
 * through present, which registers a wait with the router, opens the browser and yields the
 * callback URL; they differ in what they tell the router to expect and in which callback overload
 * checks the result. With a known state the value must match exactly, while an opaque state need
 * only be non-blank. Failures leave as exceptions, so a returned Callback has always passed its
 * checks.
 */
#include "account/BrowserCallbackSession.h"

#include "account/BrowserCallbackError.h"
#include "account/URLQueryItems.h"
#include "foundation/AppInfo.h"
#include "foundation/AppLogger.h"
#include "foundation/TaskHandle.h"
#include "foundation/Text.h"
#include "platform/DesktopURLOpener.h"

namespace corvel {

BrowserCallbackSession::BrowserCallbackSession(URLCallbackRouter* router,
                                               std::shared_ptr<ExternalURLOpener> opener)
    : router_(router ? router : &URLCallbackRouter::shared())
    , opener_(opener ? std::move(opener) : std::make_shared<DesktopURLOpener>()) {}

QString BrowserCallbackSession::scheme() {
    static const QString value = callbackScheme(AppInfo::main().bundleIdentifier());
    return value;
}

QString BrowserCallbackSession::callbackScheme(const std::optional<QString>& bundleIdentifier) {
    // The dot is part of the suffix: "com.corvel.app.dev" gives "corvel-dev", but an identifier
    // ending in "appdev" falls through to "corvel".
    if (bundleIdentifier && bundleIdentifier->endsWith(QStringLiteral(".dev")))
        return QStringLiteral("corvel-dev");
    if (bundleIdentifier && bundleIdentifier->endsWith(QStringLiteral(".staging")))
        return QStringLiteral("corvel-staging");
    return QStringLiteral("corvel");
}

QCoro::Task<BrowserCallbackSession::Callback> BrowserCallbackSession::run(QUrl startURL,
                                                                          QString expectedState,
                                                                          QString callbackHost,
                                                                          CancellationToken token) {
    // startURL and callbackHost are moved because they are finished with here; expectedState is
    // not, since callback() compares against it after the wait.
    const QUrl url = co_await present(std::move(startURL), std::move(callbackHost),
                                      URLCallbackRouter::ExpectedCallbackState::exact(expectedState), token);
    co_return callback(url, expectedState);
}

QCoro::Task<BrowserCallbackSession::Callback>
BrowserCallbackSession::runWithOpaqueCallbackState(QUrl startURL, QString callbackHost,
                                                   CancellationToken token) {
    const QUrl url = co_await present(std::move(startURL), std::move(callbackHost),
                                      URLCallbackRouter::ExpectedCallbackState::opaqueToTheClient(), token);
    co_return callback(url);
}

QCoro::Task<QUrl> BrowserCallbackSession::present(QUrl startURL, QString callbackHost,
                                                  URLCallbackRouter::ExpectedCallbackState expecting,
                                                  CancellationToken token) {
    // A local copy of the pointer lets the lambda capture the router itself instead of this.
    URLCallbackRouter* router = router_;
    // The wait is registered before the browser opens, so even a callback that comes back at once
    // finds it; cancelling the caller cancels the wait.
    auto wait = TaskHandle<QUrl>::start(
        [router, callbackHost, expecting](CancellationToken waitToken) -> QCoro::Task<QUrl> {
            co_return co_await router->awaitCallback(callbackHost, expecting, kTimeoutSeconds, waitToken);
        },
        token);
    if (!opener_->open(startURL)) {
        wait.cancel();
        try {
            // The cancelled wait is still awaited so that it ends before this coroutine does.
            // Whatever it throws is dropped, so the caller gets the browser failure below and not
            // the cancellation it caused.
            co_await wait.result();
        } catch (...) {
        }
        throw BrowserCallbackError::failed(QStringLiteral("Could not open a browser."));
    }
    // An exception from the wait passes through unchanged to the caller of run or
    // runWithOpaqueCallbackState.
    co_return co_await wait.result();
}

BrowserCallbackSession::Callback BrowserCallbackSession::callback(const QUrl& url,
                                                                  const QString& expectedState) {
    const URLQueryItems items = URLQueryItems::parse(url);
    const std::optional<QString> received = items.firstValue(QStringLiteral("state"));
    // The state is checked before the code is read, so a callback with a wrong state and no code
    // reports stateMismatch, not missingCode. The comparison is exact, without trimming; an absent
    // state is handled like a wrong one.
    if (received && *received == expectedState) {
        const auto code = text::trimmedNonEmpty(items.firstValue(QStringLiteral("code")));
        // A callback with the right state that carries an error item but no code also ends here.
        if (!code)
            throw BrowserCallbackError::missingCode();
        return Callback{*code, expectedState};
    }
    // Only lengths and presence flags are logged, which keeps the state and code values out of the
    // log. A received_length of 0 can mean an absent or an empty state; the present field tells
    // which.
    AppLogger::network().notice(
        LogLine(u"oauth.callback_state_rejected")
            .field(u"present", received.has_value())
            .field(u"expected_length", static_cast<qint64>(expectedState.size()))
            .field(u"received_length", static_cast<qint64>(received ? received->size() : 0))
            .field(u"has_code", items.contains(QStringLiteral("code")))
            .field(u"has_error", items.contains(QStringLiteral("error"))));
    throw BrowserCallbackError::stateMismatch();
}

BrowserCallbackSession::Callback BrowserCallbackSession::callback(const QUrl& url) {
    const URLQueryItems items = URLQueryItems::parse(url);
    const std::optional<QString> state = items.firstValue(QStringLiteral("state"));
    // Trimming serves only the blank test. The state is returned exactly as received, because the
    // caller passes it on to the service and has nothing to compare it with here.
    if (!state || !text::trimmedNonEmpty(QStringView(*state)))
        throw BrowserCallbackError::missingState();
    const auto code = text::trimmedNonEmpty(items.firstValue(QStringLiteral("code")));
    if (!code)
        throw BrowserCallbackError::missingCode();
    return Callback{*code, *state};
}

} // namespace corvel
