#pragma once

#include <QByteArrayView>

namespace corvel {

// One dispatched event of an event stream, as UTF-8: its name (empty when no "event:" line named
// it) and its data lines joined with line feeds. Both view the parser's buffers and are valid only
// while the parser's sink runs.
struct ServerSentEvent {
    QByteArrayView name;
    QByteArrayView data;
};

} // namespace corvel
