#pragma once

#include "transcription/RealtimeTranscriptionRequest.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvel {

// The client's first frame on the realtime socket.
class RealtimeStartMessage {
public:
    // The start object as compact JSON. Should the full object not serialise (a number JSON cannot
    // hold), a smaller one still built from the request is sent; nothing when even that fails.
    static std::optional<QString> text(const RealtimeTranscriptionRequest& request);

    static QJsonObject object(const RealtimeTranscriptionRequest& request);
    // Control and format characters dropped, trimmed, at most 512 characters; nothing when empty.
    static std::optional<QString> cleanedTitle(const QString& title);
};

} // namespace corvel
