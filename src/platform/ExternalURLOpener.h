#pragma once

#include <QUrl>

namespace corvel {

// Hands a URL to the desktop (the user's browser for web pages). Injected so that tests can take the
// URL instead of starting a browser.
class ExternalURLOpener {
public:
    virtual ~ExternalURLOpener() = default;
    // False when the desktop reports that nothing could open it.
    virtual bool open(const QUrl& url) = 0;
};

} // namespace corvel
