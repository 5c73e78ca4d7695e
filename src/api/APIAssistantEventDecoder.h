#pragma once

#include "api/APIAssistantEvent.h"

#include <QByteArrayView>

#include <optional>

namespace corvel {

// Turns one dispatched event of an assistant stream into an `APIAssistantEvent`: "delta" with
// {"text"}, "done" with {"run"}, "error" with {"error"}. Anything else, and any frame that does
// not have its shape, means nothing to the client and gives none.
class APIAssistantEventDecoder {
public:
    // `name` and `payload` are UTF-8.
    static std::optional<APIAssistantEvent> decode(QByteArrayView name, QByteArrayView payload);
};

} // namespace corvel
