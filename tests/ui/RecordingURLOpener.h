#pragma once

#include "platform/ExternalURLOpener.h"

#include <QList>
#include <QUrl>

namespace corvel::test {

// Takes the URLs the views would hand to the desktop.
class RecordingURLOpener : public ExternalURLOpener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace corvel::test
