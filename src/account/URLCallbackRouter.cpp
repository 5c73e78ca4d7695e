/*
 * Suspends browser flows until a callback URL reaches the app. awaitCallback() stores a waiter
 * under a fresh id, starts its timeout and watches the app's activity; deliver() looks for the
 * waiter a URL belongs to. A match, the timeout, an abandoned browser, a cancelled token and the
 * router's destruction all end a wait through finish(), which hands a waiter out once. Whichever
 * comes first settles the result, and the others find nothing to do.
 */
#include "account/URLCallbackRouter.h"

#include "account/BrowserCallbackError.h"
#include "account/BrowserCallbackSession.h"
#include "account/URLQueryItems.h"
#include "foundation/AppLogger.h"
#include "foundation/SystemClock.h"
#include "platform/QtApplicationActivitySource.h"

#include <QCoreApplication>

namespace corvel {

URLCallbackRouter::URLCallbackRouter(QString callbackScheme, std::shared_ptr<const AsyncClock> clock,
                                     ApplicationActivitySource* activity, QObject* parent)
    : QObject(parent)
    , callbackScheme_(std::move(callbackScheme))
    , clock_(std::move(clock))
    , activity_(activity) {}

URLCallbackRouter::~URLCallbackRouter() {
    // Nobody may be left suspended on a router that is gone.
    const QList<QUuid> open = order_;
    // Walks a copy, because finish() removes each id from order_ itself.
    for (const QUuid& id : open) {
        if (auto waiter = finish(id))
            waiter->result.setException(BrowserCallbackError::cancelled());
    }
}

URLCallbackRouter& URLCallbackRouter::shared() {
    static QPointer<URLCallbackRouter> instance;
    // The router is a child of the application object and dies with it. The QPointer then reads
    // null, so a later call under a new application builds a fresh router instead of returning a
    // dangling one.
    if (!instance) {
        auto* activity = new QtApplicationActivitySource(QCoreApplication::instance());
        instance = new URLCallbackRouter(BrowserCallbackSession::scheme(), std::make_shared<SystemClock>(),
                                         activity, QCoreApplication::instance());
    }
    return *instance;
}

QCoro::Task<QUrl> URLCallbackRouter::awaitCallback(QString host, ExpectedCallbackState expecting,
                                                   double timeoutSeconds, CancellationToken token) {
    // Thrown before anything is registered, so there is no waiter or timer to undo.
    token.throwIfCancelled();
    const QUuid id = QUuid::createUuid();
    Waiter waiter{host,
                  std::move(expecting),
                  false,
                  {},
                  {},
                  AsyncResult<QUrl>(),
                  std::make_shared<CancellationSource>()};
    // The result and the timer token are copied out first, since the waiter is moved into the hash
    // below. The copy shares its outcome with the waiter's own, so settling that one resumes this
    // coroutine.
    const AsyncResult<QUrl> result = waiter.result;
    const CancellationToken timers = waiter.timers->token();
    order_.append(id);
    waiters_.insert(id, std::move(waiter));
    observeReturnToApp(id);
    // The returned task is dropped on purpose: QCoro starts a task at once and lets it run on
    // without its handle.
    runTimeout(QPointer(this), clock_, timeoutSeconds, id, host, timers);

    // The request may come from any thread; the waiter is only ever touched on the main thread.
    auto registration = token.onCancel([guard = QPointer(this), id] {
        // Queued to the application's thread, and the guard is tested there rather than on the
        // requesting thread. A URL may still complete the waiter before this runs; finish() then
        // gives none and the cancellation has no effect.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, id] {
                if (!guard)
                    return;
                if (auto ended = guard->finish(id))
                    ended->result.setException(BrowserCallbackError::cancelled());
            },
            Qt::QueuedConnection);
    });
    co_return co_await result;
}

bool URLCallbackRouter::deliver(const QUrl& url) {
    // QUrl keeps schemes and hosts in lower case and both comparisons here are exact, so
    // callbackScheme_ and the awaited hosts must be lower case too.
    if (url.scheme().isEmpty() || url.scheme() != callbackScheme_)
        return false;
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    const std::optional<QString> state = URLQueryItems::parse(url).firstValue(QStringLiteral("state"));

    for (const QUuid& id : std::as_const(order_)) {
        const auto found = waiters_.constFind(id);
        if (found == waiters_.cend())
            continue;
        const Waiter& waiter = *found;
        if (waiter.host != host)
            continue;
        const auto& expected = waiter.expectedState.exactState();
        // With an exact "x" waiter registered before an opaque one on the same host, state=x
        // completes the first, while state=y or no state skips it and completes the opaque one.
        if (!expected || (state && *state == *expected)) {
            // finish() edits both containers and leaves `waiter`, `expected` and the loop's
            // position invalid, so the method has to return from here. The id was found just
            // above, so `matched` holds a value.
            auto matched = finish(id);
            matched->result.setValue(url);
            return true;
        }
    }

    bool waitingOnHost = false;
    for (const Waiter& waiter : std::as_const(waiters_))
        waitingOnHost = waitingOnHost || waiter.host == host;
    // Logs whether a state was present, not its text.
    AppLogger::lifecycle().notice(LogLine(u"oauth.callback_unmatched")
                                      .field(u"host", host)
                                      .field(u"waiting_on_host", waitingOnHost)
                                      .field(u"has_state", state.has_value()));
    return false;
}

// Needs the waiter already in waiters_. A return counts once the app has been left during this
// wait, so an activation with no departure before it starts no countdown. hasLeft stays set, so
// each later return starts a further check, and the first to run out takes the waiter.
void URLCallbackRouter::observeReturnToApp(const QUuid& id) {
    if (!activity_)
        return;
    auto it = waiters_.find(id);
    if (it == waiters_.end())
        return;
    it->resignObserver = connect(activity_, &ApplicationActivitySource::resignedActive, this, [this, id] {
        auto found = waiters_.find(id);
        if (found != waiters_.end())
            found->hasLeft = true;
    });
    it->becomeActiveObserver = connect(activity_, &ApplicationActivitySource::becameActive, this, [this, id] {
        auto found = waiters_.find(id);
        if (found != waiters_.end() && found->hasLeft)
            checkAbandonment(QPointer(this), clock_, id, found->timers->token());
    });
}

// Takes the waiter out and stops its observers and timers, but leaves its result unsettled: the
// caller must set a value or an exception, or the flow stays suspended. `id` may refer into
// order_, as it does in deliver(), so it must not be read after removeOne().
std::optional<URLCallbackRouter::Waiter> URLCallbackRouter::finish(const QUuid& id) {
    auto it = waiters_.find(id);
    if (it == waiters_.end())
        return std::nullopt;
    Waiter waiter = std::move(it.value());
    waiters_.erase(it);
    order_.removeOne(id);
    disconnect(waiter.resignObserver);
    disconnect(waiter.becomeActiveObserver);
    waiter.timers->cancel();
    return waiter;
}

// Static, with its arguments by value, because the sleep can outlast the router: the coroutine
// keeps its own clock and checks the QPointer before touching the router.
QCoro::Task<void> URLCallbackRouter::runTimeout(QPointer<URLCallbackRouter> router,
                                                std::shared_ptr<const AsyncClock> clock,
                                                double timeoutSeconds, QUuid id, QString host,
                                                CancellationToken timers) {
    try {
        co_await clock->sleep(timeoutSeconds, timers);
    } catch (const CancellationError&) {
        co_return; // the wait ended first
    }
    if (!router)
        co_return;
    if (auto waiter = router->finish(id)) {
        AppLogger::lifecycle().notice(LogLine(u"oauth.callback_timeout").field(u"host", host));
        waiter->result.setException(BrowserCallbackError::cancelled());
    }
}

// If the user returns at 0 s and the URL comes at 1.2 s, finish() cancels `timers` and the sleep
// throws. If it comes at 2.5 s, the wait has already ended as cancelled at 2 s.
QCoro::Task<void> URLCallbackRouter::checkAbandonment(QPointer<URLCallbackRouter> router,
                                                      std::shared_ptr<const AsyncClock> clock, QUuid id,
                                                      CancellationToken timers) {
    try {
        co_await clock->sleep(kAbandonmentDelaySeconds, timers);
    } catch (const CancellationError&) {
        co_return; // the callback arrived meanwhile
    }
    if (!router)
        co_return;
    if (auto waiter = router->finish(id)) {
        AppLogger::lifecycle().notice(LogLine(u"oauth.callback_abandoned").field(u"host", waiter->host));
        waiter->result.setException(BrowserCallbackError::cancelled());
    }
}

} // namespace corvel
