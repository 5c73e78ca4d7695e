#pragma once

#include "account/URLCallbackRouter.h"
#include "foundation/CancellationToken.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvel {

class ExternalURLOpener;

// One browser hand-off: opens a start URL in the user's browser, waits for the service to send the
// browser back to the app's own scheme with a code and a state, checks the callback and hands code
// and state to the caller. Exchanging the code is the caller's business.
class BrowserCallbackSession {
public:
    struct Callback {
        QString code;  // trimmed, never empty
        QString state; // the expected state, or for an opaque run the state as received
        friend bool operator==(const Callback&, const Callback&) = default;
    };

    static constexpr double kTimeoutSeconds = 300;

    // Defaults: the app's shared router and the desktop's browser. Neither is owned.
    explicit BrowserCallbackSession(URLCallbackRouter* router = nullptr,
                                    std::shared_ptr<ExternalURLOpener> opener = nullptr);

    // The app's callback scheme, from its bundle identifier; decided once.
    static QString scheme();
    // ".dev" -> "corvel-dev", ".staging" -> "corvel-staging", anything else or none -> "corvel".
    static QString callbackScheme(const std::optional<QString>& bundleIdentifier);

    // The callback's state must equal `expectedState`.
    QCoro::Task<Callback> run(QUrl startURL, QString expectedState, QString callbackHost,
                              CancellationToken token = {});
    // The callback's state is returned unchecked for the caller to pass on to the service.
    QCoro::Task<Callback> runWithOpaqueCallbackState(QUrl startURL, QString callbackHost,
                                                     CancellationToken token = {});

    static Callback callback(const QUrl& url, const QString& expectedState);
    static Callback callback(const QUrl& url);

private:
    QCoro::Task<QUrl> present(QUrl startURL, QString callbackHost,
                              URLCallbackRouter::ExpectedCallbackState expecting, CancellationToken token);

    URLCallbackRouter* router_;
    std::shared_ptr<ExternalURLOpener> opener_;
};

} // namespace corvel
