#pragma once

#include "account/BrowserCallbackSession.h"
#include "api/APIConfiguration.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace corvel {

// Browser sign-in up to the moment a code comes back: builds the service's OAuth start URLs with a
// fresh state per attempt and runs the browser hand-off. Exchanging the code is the caller's.
class OAuthWebSignInService {
public:
    struct AppleCallback {
        QString code;
        QString serverState; // as the callback carried it; goes to the Apple exchange with the code
        QString clientState; // what this attempt put into the start URL
        friend bool operator==(const AppleCallback&, const AppleCallback&) = default;
    };

    OAuthWebSignInService(APIConfiguration configuration,
                          BrowserCallbackSession browser = BrowserCallbackSession());

    static QString callbackScheme() { return BrowserCallbackSession::scheme(); }
    static QString redirectURI() { return callbackScheme() + QStringLiteral("://auth/callback"); }

    QUrl startURL(const QString& provider, const QString& state) const;
    QUrl appleStartURL(const QString& state) const;

    // The callback must come back to host "auth" with exactly this attempt's state.
    QCoro::Task<BrowserCallbackSession::Callback> signIn(QString provider, CancellationToken token = {});
    // The callback's state is returned as `serverState`; the caller compares the exchange's answer
    // with `clientState`.
    QCoro::Task<AppleCallback> signInWithApple(CancellationToken token = {});

    // Percent-escapes everything but Unicode letters, marks and digits, as UTF-8 bytes.
    static QString encodeQueryValue(const QString& value);

private:
    APIConfiguration configuration_;
    BrowserCallbackSession browser_;
};

} // namespace corvel
