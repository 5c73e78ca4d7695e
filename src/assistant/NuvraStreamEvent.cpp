/*
 * Creates the events of a streamed answer. Each factory fixes the kind and fills the payload that
 * kind does not use with an empty text or a zero delay.
 */
#include "assistant/NuvraStreamEvent.h"

#include <utility>

namespace corvel {

NuvraStreamEvent::NuvraStreamEvent(Kind kind, QString text, double delay)
    : kind_(kind)
    , text_(std::move(text))
    , delay_(delay) {}

NuvraStreamEvent NuvraStreamEvent::retrying(double seconds) {
    return NuvraStreamEvent(Kind::retrying, QString(), seconds);
}

NuvraStreamEvent NuvraStreamEvent::delta(const QString& text) {
    // The unused delay is a fixed 0 because equality compares every field, so two pieces with the
    // same text are equal.
    return NuvraStreamEvent(Kind::delta, text, 0);
}

NuvraStreamEvent NuvraStreamEvent::completed(const QString& text) {
    return NuvraStreamEvent(Kind::completed, text, 0);
}

NuvraStreamEvent NuvraStreamEvent::queued() {
    return NuvraStreamEvent(Kind::queued, QString(), 0);
}

NuvraStreamEvent NuvraStreamEvent::connecting() {
    return NuvraStreamEvent(Kind::connecting, QString(), 0);
}

} // namespace corvel
