#pragma once

#include "foundation/AsyncClock.h"
#include "foundation/AsyncResult.h"
#include "foundation/CancellationToken.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvel {

class ApplicationActivitySource;

// Where custom-scheme URLs handed to the app meet the browser flows that wait for them. A flow
// registers a waiter for a callback host while the browser is open; the app's open-URL route passes
// every URL to deliver(). A wait ends with the matching URL, or as cancelled on timeout, when the user
// comes back to the app and no callback follows within 2 seconds, or when its task is cancelled.
// Main thread only.
class URLCallbackRouter final : public QObject {
    Q_OBJECT

public:
    // How a waiter treats the callback's "state" item.
    class ExpectedCallbackState {
    public:
        // The callback must carry exactly this state.
        static ExpectedCallbackState exact(QString state) { return ExpectedCallbackState(std::move(state)); }
        // Any state or none; the caller compares its own state with the service's answer instead.
        static ExpectedCallbackState opaqueToTheClient() { return ExpectedCallbackState(std::nullopt); }

        bool isOpaque() const { return !state_.has_value(); }
        const std::optional<QString>& exactState() const { return state_; }
        friend bool operator==(const ExpectedCallbackState&, const ExpectedCallbackState&) = default;

    private:
        explicit ExpectedCallbackState(std::optional<QString> state)
            : state_(std::move(state)) {}
        std::optional<QString> state_;
    };

    static constexpr double kAbandonmentDelaySeconds = 2;

    // `activity` is not owned; without one no abandonment is noticed and only the timeout applies.
    URLCallbackRouter(QString callbackScheme, std::shared_ptr<const AsyncClock> clock,
                      ApplicationActivitySource* activity, QObject* parent = nullptr);
    ~URLCallbackRouter() override;

    // The app's one router: the app's callback scheme, the system clock and the application's state.
    static URLCallbackRouter& shared();

    const QString& callbackScheme() const { return callbackScheme_; }

    // Waits for a callback to `host`. Throws CancellationError when `token` is already cancelled, and
    // BrowserCallbackError::cancelled on timeout, abandonment or cancellation while waiting.
    QCoro::Task<QUrl> awaitCallback(QString host, ExpectedCallbackState expecting, double timeoutSeconds,
                                    CancellationToken token = {});

    // True when the URL completed a waiter.
    bool deliver(const QUrl& url);

    int waiterCount() const { return static_cast<int>(waiters_.size()); }

private:
    struct Waiter {
        QString host;
        ExpectedCallbackState expectedState;
        bool hasLeft = false;
        QMetaObject::Connection resignObserver;
        QMetaObject::Connection becomeActiveObserver;
        AsyncResult<QUrl> result;
        // Ends the timer tasks of this wait once it is over, so they do not outlive it.
        std::shared_ptr<CancellationSource> timers;
    };

    void observeReturnToApp(const QUuid& id);
    std::optional<Waiter> finish(const QUuid& id);
    static QCoro::Task<void> runTimeout(QPointer<URLCallbackRouter> router,
                                        std::shared_ptr<const AsyncClock> clock, double timeoutSeconds,
                                        QUuid id, QString host, CancellationToken timers);
    static QCoro::Task<void> checkAbandonment(QPointer<URLCallbackRouter> router,
                                              std::shared_ptr<const AsyncClock> clock, QUuid id,
                                              CancellationToken timers);

    QString callbackScheme_;
    std::shared_ptr<const AsyncClock> clock_;
    QPointer<ApplicationActivitySource> activity_;
    // Registration order is kept so that the earliest matching waiter wins.
    QList<QUuid> order_;
    QHash<QUuid, Waiter> waiters_;
};

} // namespace corvel
