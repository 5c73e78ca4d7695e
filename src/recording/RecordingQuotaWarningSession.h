#pragma once

#include "api/APIQuotaWindow.h"
#include "recording/RecordingQuotaWarning.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <optional>
#include <set>

namespace corvel {

struct APIEntitlement;

// The allowance warnings of one recording: decided once at the start from the best known
// entitlement (how much is left, at which remaining times to warn), then asked at every duration
// update whether a warning is due. A value; only the set of delivered thresholds changes.
struct RecordingQuotaWarningSession {
    QUuid sessionID;
    APIQuotaWindow window = APIQuotaWindow::month;
    // Allowance left when the recording started.
    qint64 initialRemainingSeconds = 0;
    // Remaining times at which to warn, in descending order.
    QList<qint64> thresholds;
    // Thresholds already passed; only grows.
    std::set<qint64> deliveredThresholds;

    // Nothing when no warning can ever be due: no limit for the binding window, a limit of 0, no
    // allowance left, or no threshold below the limit. The entitlement is judged at `now`.
    static std::optional<RecordingQuotaWarningSession>
    make(const APIEntitlement& entitlement, const QUuid& sessionID,
         const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The warning due after `recordingDuration` seconds (truncated; negative counts as 0), if any.
    // When several thresholds were passed at once only the smallest is announced; the others are
    // marked delivered and never announced.
    std::optional<RecordingQuotaWarning> warning(double afterRecordingDuration);

    friend bool operator==(const RecordingQuotaWarningSession&,
                           const RecordingQuotaWarningSession&) = default;
};

} // namespace corvel
