/*
 * Builds the service's start URLs and runs them through the browser session. Each sign-in makes a
 * fresh UUID, places it in the URL as the state beside the redirect address, and waits for a
 * callback on the host "auth". signIn has the session demand that same state back, whereas
 * signInWithApple accepts an opaque one and returns it together with its own clientState, leaving
 * their use to the caller.
 */
#include "account/OAuthWebSignInService.h"

#include "foundation/Text.h"

namespace corvel {

OAuthWebSignInService::OAuthWebSignInService(APIConfiguration configuration, BrowserCallbackSession browser)
    : configuration_(std::move(configuration))
    , browser_(std::move(browser)) {}

QString OAuthWebSignInService::encodeQueryValue(const QString& value) {
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    // Working on code points keeps a surrogate pair together; split into halves, it could not be
    // classified or converted to UTF-8.
    const QList<uint> codePoints = value.toUcs4();
    for (const uint codePoint : codePoints) {
        const auto c = static_cast<char32_t>(codePoint);
        // Letters, numbers and marks of any script stay as they are, and everything else is
        // escaped, including "-": the hyphens of a UUID become "%2D", and "://" becomes
        // "%3A%2F%2F".
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            encoded += QString::fromUcs4(&c, 1);
            continue;
        }
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        for (const char byte : bytes) {
            // char may be signed, so without this cast a byte of 0x80 or more could give a
            // negative index into hex. For 0xE2 the two halves are 14 and 2, giving "%E2".
            const auto b = static_cast<unsigned char>(byte);
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(hex[b >> 4]);
            encoded += QLatin1Char(hex[b & 0xF]);
        }
    }
    return encoded;
}

QUrl OAuthWebSignInService::startURL(const QString& provider, const QString& state) const {
    return configuration_.url(QStringLiteral("auth/oauth/") + provider + QStringLiteral("/start?state=") +
                              encodeQueryValue(state) + QStringLiteral("&redirect_uri=") +
                              encodeQueryValue(redirectURI()));
}

QUrl OAuthWebSignInService::appleStartURL(const QString& state) const {
    return configuration_.url(QStringLiteral("auth/oauth/apple/start?state=") + encodeQueryValue(state) +
                              QStringLiteral("&redirect_uri=") + encodeQueryValue(redirectURI()));
}

QCoro::Task<BrowserCallbackSession::Callback> OAuthWebSignInService::signIn(QString provider,
                                                                            CancellationToken token) {
    const QString state = text::newUUIDText();
    const QUrl url = startURL(provider, state);
    co_return co_await browser_.run(url, state, QStringLiteral("auth"), token);
}

QCoro::Task<OAuthWebSignInService::AppleCallback>
OAuthWebSignInService::signInWithApple(CancellationToken token) {
    const QString clientState = text::newUUIDText();
    const QUrl url = appleStartURL(clientState);
    const BrowserCallbackSession::Callback callback =
        co_await browser_.runWithOpaqueCallbackState(url, QStringLiteral("auth"), token);
    co_return AppleCallback{callback.code, callback.state, clientState};
}

} // namespace corvel
