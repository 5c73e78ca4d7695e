#pragma once

#include "foundation/CancellationToken.h"
#include "recording/ActiveRecordingMarker.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace corvel {

class CorvelAPIClient;
class SerialWorker;

// One repair upload of a kept recording, from start to finish: the file's facts (size, length,
// SHA-256), a claim, the chunks to the capability URL following the service's cursor and its 409
// resume points, and the completion that starts the service's job. A value with no state between
// calls; the repair loop decides when to call it and what its failures mean.
//
// Hashing and chunk reads run on the worker, never the main thread; each job holds the file open
// for itself, so a repair that is cancelled returns while a read may still be finishing. Chunks go
// strictly one after another; the next one is read while the one before it travels, so at most two
// chunks are in memory whatever the file's length.
class RecordingRepairUploader {
public:
    static constexpr qint64 kMaximumChunkBytes = 8 * 1024 * 1024;

    // A valid access token for that owner; fails when that owner is not the signed-in account.
    using TokenProvider = std::function<QCoro::Task<QString>(QString ownerID)>;

    RecordingRepairUploader(std::shared_ptr<const CorvelAPIClient> client, TokenProvider tokenProvider,
                            std::shared_ptr<SerialWorker> worker);

    // The service's job id. Throws `RecordingUploadClaimFailure` when the claim (or the token
    // before it) is refused for good, `CancellationError` when `cancellation` fires between steps,
    // and any other failure as it came (APIError, APINetworkError, APIRecordingUploadOffsetConflict
    // never: a resume point moves the cursor).
    QCoro::Task<QString> repair(ActiveRecordingMarker marker, CancellationToken cancellation = {}) const;

private:
    std::shared_ptr<const CorvelAPIClient> client_;
    TokenProvider tokenProvider_;
    std::shared_ptr<SerialWorker> worker_;
};

} // namespace corvel
