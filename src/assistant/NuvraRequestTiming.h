#pragma once

#include <QDateTime>

namespace corvel {

// When an assistant request was submitted and when its context was built. Carried with the request;
// nothing reads it back.
struct NuvraRequestTiming {
    QDateTime submittedAt;
    QDateTime contextStartedAt;
    QDateTime contextReadyAt;

    friend bool operator==(const NuvraRequestTiming&, const NuvraRequestTiming&) = default;
};

} // namespace corvel
