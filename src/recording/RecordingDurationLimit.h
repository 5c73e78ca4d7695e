#pragma once

#include "api/APIQuotaWindow.h"

#include <QDateTime>

#include <optional>

namespace corvel {

struct APIEntitlement;

// Which rule fixed a recording's duration limit.
enum class RecordingDurationLimitReason {
    // The fixed per-recording maximum: the allowance is larger, or too small to transcribe anything.
    sessionMaximum,
    // The transcription allowance that is left.
    transcriptionAllowance,
    // No entitlement was known at the start; the fixed maximum applies.
    allowanceUnknown,
};

// How long one recording may run, fixed once at its start from the best known entitlement.
struct RecordingDurationLimit {
    static constexpr double kMaximumRecordingDuration = 10800.0;
    static constexpr double kTranscriptionAllowanceStopBuffer = 5.0;
    // Below this much allowance nothing is transcribed live.
    static constexpr qint64 kMinimumTranscribableSeconds = 10;

    double seconds = kMaximumRecordingDuration;
    RecordingDurationLimitReason reason = RecordingDurationLimitReason::allowanceUnknown;
    // The binding allowance; transcriptionAllowance only.
    std::optional<APIQuotaWindow> window;

    // The limit of a recording starting at `now`.
    static RecordingDurationLimit forEntitlement(const std::optional<APIEntitlement>& entitlement,
                                                 const QDateTime& now);

    friend bool operator==(const RecordingDurationLimit&, const RecordingDurationLimit&) = default;
};

} // namespace corvel
