/*
 * Rejects invalid or hostless URLs first, then compares lower-cased schemes, letting http through
 * only beside an http service.
 */
#include "account/ServiceURLPolicy.h"

namespace corvel {

bool ServiceURLPolicy::mayOpen(const QUrl& url, const QUrl& serviceBaseURL) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && serviceBaseURL.scheme().toLower() == u"http";
}

} // namespace corvel
