#include "platform/FreedesktopApplicationObject.h"

#include "foundation/AppLogger.h"

namespace corvel {

void FreedesktopApplicationObject::takeActivationToken(const QVariantMap& platformData) {
    // The token itself is not logged: it lets its holder take the focus.
    const QString token = platformData.value(activationTokenKey).toString();
    if (!token.isEmpty()) {
        Q_EMIT activationTokenReceived(token);
    }
}

void FreedesktopApplicationObject::Activate(const QVariantMap& platformData) {
    AppLogger::lifecycle().info(QStringLiteral("single_instance.activate"));
    takeActivationToken(platformData);
    Q_EMIT activationRequested();
}

void FreedesktopApplicationObject::Open(const QStringList& uris, const QVariantMap& platformData) {
    QList<QUrl> urls;
    urls.reserve(uris.size());
    for (const QString& uri : uris) {
        QUrl url(uri, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            urls.append(std::move(url));
    }
    // Never log the URLs themselves: a sign-in callback carries an authorization code.
    AppLogger::lifecycle().info(LogLine(u"single_instance.open")
                                    .field(u"received", static_cast<qint64>(uris.size()))
                                    .field(u"valid", static_cast<qint64>(urls.size())));
    takeActivationToken(platformData);
    if (urls.isEmpty())
        Q_EMIT activationRequested();
    else
        Q_EMIT urlsReceived(urls);
}

} // namespace corvel
