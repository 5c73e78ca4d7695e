/*
 * Stores an event as a variant in which the position of the alternative is the event's kind. The
 * factories build by index and the getters test the same index, giving none on a mismatch.
 */
#include "api/APIAssistantEvent.h"

#include <utility>

namespace corvel {

APIAssistantEvent::APIAssistantEvent(Payload payload)
    : payload_(std::move(payload)) {}

APIAssistantEvent APIAssistantEvent::delta(const QString& text) {
    return APIAssistantEvent(Payload(std::in_place_index<0>, text));
}

APIAssistantEvent APIAssistantEvent::done(const APIAssistantRun& run) {
    return APIAssistantEvent(Payload(std::in_place_index<1>, run));
}

APIAssistantEvent APIAssistantEvent::failed(const APIError& error) {
    return APIAssistantEvent(Payload(std::in_place_index<2>, error));
}

APIAssistantEvent::Kind APIAssistantEvent::kind() const {
    // Holds while Kind lists its values in Payload's order: 0 delta, 1 done, 2 failed. Reordering
    // either one alone would mislabel events.
    return static_cast<Kind>(payload_.index());
}

std::optional<QString> APIAssistantEvent::text() const {
    if (const auto* value = std::get_if<0>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<APIAssistantRun> APIAssistantEvent::run() const {
    if (const auto* value = std::get_if<1>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<APIError> APIAssistantEvent::error() const {
    if (const auto* value = std::get_if<2>(&payload_)) {
        return *value;
    }
    return std::nullopt;
}

} // namespace corvel
