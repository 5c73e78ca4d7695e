#pragma once

#include "api/APIAssistantRun.h"
#include "api/APIError.h"

#include <QString>

#include <optional>
#include <variant>

namespace corvel {

// One event of an assistant answer stream: a further piece of the answer, the finished run, or
// an error the service reported inside the stream.
class APIAssistantEvent {
public:
    enum class Kind { delta, done, failed };

    static APIAssistantEvent delta(const QString& text);
    static APIAssistantEvent done(const APIAssistantRun& run);
    static APIAssistantEvent failed(const APIError& error);

    Kind kind() const;
    // The payload of the matching kind; none for the other kinds.
    std::optional<QString> text() const;
    std::optional<APIAssistantRun> run() const;
    std::optional<APIError> error() const;

    friend bool operator==(const APIAssistantEvent& lhs, const APIAssistantEvent& rhs) {
        return lhs.payload_ == rhs.payload_;
    }

private:
    using Payload = std::variant<QString, APIAssistantRun, APIError>;
    explicit APIAssistantEvent(Payload payload);

    Payload payload_;
};

} // namespace corvel
