#pragma once

#include <QUuid>

namespace corvel {

// A request to show the transcript at a moment, made each time the user opens an evidence link; a
// fresh id makes opening the same time twice a new request.
struct SummaryEvidenceTarget {
    QUuid id;
    double time = 0; // seconds from the start of the recording

    friend bool operator==(const SummaryEvidenceTarget&, const SummaryEvidenceTarget&) = default;
};

} // namespace corvel
