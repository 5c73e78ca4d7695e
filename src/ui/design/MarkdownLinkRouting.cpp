#include "ui/design/MarkdownLinkRouting.h"

#include "platform/ExternalURLOpener.h"

namespace corvel::MarkdownLinkRouting {

bool isInternal(const QUrl& url) {
    return url.scheme().toLower() == QLatin1String("corvel");
}

Route routeOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("corvel")) {
        return Route::internal;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        return url.isValid() ? Route::external : Route::ignored;
    }
    return Route::ignored;
}

Route open(const QUrl& url, const InternalURLHandler& internal, ExternalURLOpener* opener) {
    const Route route = routeOf(url);
    if (route == Route::internal && internal) {
        static_cast<void>(internal(url));
    } else if (route == Route::external && opener != nullptr) {
        static_cast<void>(opener->open(url));
    }
    return route;
}

} // namespace corvel::MarkdownLinkRouting
