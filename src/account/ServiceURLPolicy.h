#pragma once

#include <QUrl>

namespace corvel {

// Which addresses the service hands us (update and upgrade pages, a connector's authorisation page)
// may be opened outside the app: https only, or http too while the configured service itself is
// plain http (a local stand-in).
class ServiceURLPolicy {
public:
    static bool mayOpen(const QUrl& url, const QUrl& serviceBaseURL);
};

} // namespace corvel
