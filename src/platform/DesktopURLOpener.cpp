/*
 * Passes each URL to QDesktopServices and returns its answer unchanged.
 */
#include "platform/DesktopURLOpener.h"

#include <QDesktopServices>

namespace corvel {

bool DesktopURLOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace corvel
