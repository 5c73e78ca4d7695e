#pragma once

#include "api/APIRecordingFinalizationStatus.h"
#include "foundation/CancellationToken.h"
#include "recording/ActiveRecordingMarker.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvel {

// What the note finalisation asks of the service and of the workspace cache, given by the composition
// root. Each may be empty: a finalisation without it skips what it would have asked.
struct RecordingFinalizationServices {
    // The workspace note made from the recording `clientID`, when the cache holds one.
    using ServerNoteLookup = std::function<QCoro::Task<std::optional<QString>>(QUuid clientID)>;
    using ServerNoteTitleLookup = std::function<QCoro::Task<std::optional<QString>>(QString noteID)>;
    using ServerFinalizationStatusLookup =
        std::function<QCoro::Task<APIRecordingFinalizationStatus>(QUuid clientID)>;
    // Uploads a kept recording for repair; gives the service's job id. Stops (CancellationError)
    // when `cancellation` fires, as a dismissal of the meeting does.
    using RecordingRepairer =
        std::function<QCoro::Task<QString>(ActiveRecordingMarker marker, CancellationToken cancellation)>;
    using WorkspaceRefresher = std::function<QCoro::Task<void>()>;

    ServerNoteLookup serverNoteLookup;
    ServerNoteTitleLookup serverNoteTitleLookup;
    ServerFinalizationStatusLookup serverFinalizationStatusLookup;
    RecordingRepairer recordingRepairer;
    WorkspaceRefresher workspaceRefresher;
};

} // namespace corvel
