#pragma once

#include "api/APIAssistantEvent.h"

#include <QString>

#include <optional>

namespace corvel {

// Turns one dispatched event of an assistant stream into an `APIAssistantEvent`: "delta" with
// {"text"}, "done" with {"run"}, "error" with {"error"}. Anything else, and any frame that does
// not have its shape, means nothing to the client and gives none.
class APIAssistantEventDecoder {
public:
    static std::optional<APIAssistantEvent> decode(const QString& name, const QString& payload);
};

} // namespace corvel
