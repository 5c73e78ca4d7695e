#pragma once

#include "api/APIRecordingFinalizationStatus.h"
#include "recording/ActiveRecordingMarker.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// The decisions taken on a finished recording's status at the service together with its marker and
// its kept WAV file: whether to upload it again, whether it may be claimed again whole, whether the
// service holds all of it, whether the meeting may be settled without an upload. Pure: they change
// nothing, log nothing and never throw.
namespace RecordingRepairRules {

// What the rules read of the recording view model at the moment of asking.
struct Context {
    // The signed-in user's id; nothing when signed out.
    std::optional<QString> ownerID;
    // The meeting being recorded now.
    std::optional<QUuid> activePendingMeetingID;
};

// The first marker of `markers` with that meeting id.
std::optional<ActiveRecordingMarker> markerFor(const QList<ActiveRecordingMarker>& markers,
                                               const QUuid& meetingID);

bool needsRecordingUpload(const APIRecordingFinalizationStatus& status, const QUuid& meetingID,
                          const QList<ActiveRecordingMarker>& markers, const Context& context);
bool isReclaimEligible(const APIRecordingFinalizationStatus& status, const ActiveRecordingMarker& marker,
                       const Context& context);
// The service provably keeps at least every PCM byte of the file at `path`.
bool retainsThisMacsFullRecording(const APIRecordingFinalizationStatus& status, const QString& path);
// The service's processing has ended and it does not keep the whole local recording.
bool canSettleTheStatus(const APIRecordingFinalizationStatus& status, const QString& path);

} // namespace RecordingRepairRules
} // namespace corvel
