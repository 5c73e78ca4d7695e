#pragma once

#include "platform/ExternalURLOpener.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace corvel::test {

// Stands in for the user's browser: keeps every URL it is asked to open and answers as told.
// `onOpen` runs after the URL is kept, as a browser that comes back to the app would.
class RecordingURLOpener final : public ExternalURLOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        if (onOpen)
            onOpen(url);
        return succeeds;
    }

    QList<QUrl> opened;
    bool succeeds = true;
    std::function<void(const QUrl&)> onOpen;
};

} // namespace corvel::test
