#pragma once

#include <QString>

namespace corvel {

// One dispatched event of an event stream: its name (empty when no "event:" line named it) and
// its data lines joined with line feeds.
struct ServerSentEvent {
    QString name;
    QString data;

    friend bool operator==(const ServerSentEvent& lhs, const ServerSentEvent& rhs) {
        return lhs.name == rhs.name && lhs.data == rhs.data;
    }
};

} // namespace corvel
