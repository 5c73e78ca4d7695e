#include "finalization/RecordingRepairUploader.h"

#include "api/APIError.h"
#include "api/APIRecordingRepairClaim.h"
#include "api/APIRecordingUploadOffsetConflict.h"
#include "api/CorvelAPIClient.h"
#include "finalization/RecordingFileFacts.h"
#include "finalization/RecordingUploadClaimFailure.h"
#include "foundation/AsyncResult.h"
#include "foundation/OffThread.h"
#include "foundation/SerialWorker.h"
#include "recording/RecordingClientID.h"
#include "transcription/TranscriptionContext.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>

namespace corvel {

namespace {

// The recording opened once for the whole upload; every chunk read holds it, so it closes after
// the last read has ended even when the upload returned first.
class RecordingFile {
public:
    explicit RecordingFile(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~RecordingFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Up to `count` bytes at `offset`, fewer only at the end of the file, into `bytes`: its memory
    // is reused when nothing else holds it, since pages touched for the first time cost more than
    // the read itself on some machines.
    void read(qint64 offset, qint64 count, QByteArray& bytes) const {
        if (bytes.isDetached() && bytes.capacity() >= count) {
            bytes.resize(static_cast<qsizetype>(count));
        } else {
            // Exactly the chunk: a resize from nothing would reserve room to grow, twice the chunk.
            bytes = QByteArray(static_cast<qsizetype>(count), Qt::Uninitialized);
        }
        qint64 done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, bytes.data() + done, static_cast<size_t>(count - done),
                                      static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw APIError::malformedResponse(QStringLiteral("Recording file cannot be read"));
            }
            if (n == 0) {
                break;
            }
            done += n;
        }
        bytes.truncate(static_cast<qsizetype>(done));
    }

private:
    int fd_;
};

APIError malformed(const char* text) {
    return APIError::malformedResponse(QString::fromLatin1(text));
}

// A chunk being read on the worker, started before the upload needs it. Nothing resumes when the
// upload ends without awaiting it: the read finishes on its own and its bytes go with it.
struct ChunkRead {
    qint64 offset = 0;
    qint64 length = 0;
    AsyncResult<QByteArray> bytes;
};

// `reuse`: a chunk's buffer the upload is done with, or none.
ChunkRead startReading(SerialWorker& worker, const std::shared_ptr<const RecordingFile>& file, qint64 offset,
                       qint64 length, QByteArray reuse) {
    ChunkRead read{offset, length, {}};
    worker.post([file, offset, length, result = read.bytes, buffer = std::move(reuse)]() mutable {
        auto readChunk = [&] {
            file->read(offset, length, buffer);
            return std::move(buffer);
        };
        OffThread::complete(result, readChunk);
    });
    return read;
}

} // namespace

RecordingRepairUploader::RecordingRepairUploader(std::shared_ptr<const CorvelAPIClient> client,
                                                 TokenProvider tokenProvider,
                                                 std::shared_ptr<SerialWorker> worker)
    : client_(std::move(client))
    , tokenProvider_(std::move(tokenProvider))
    , worker_(std::move(worker)) {}

QCoro::Task<QString> RecordingRepairUploader::repair(ActiveRecordingMarker marker,
                                                     CancellationToken cancellation) const {
    // Copies: the uploader may be gone by the time this resumes.
    const std::shared_ptr<const CorvelAPIClient> client = client_;
    const TokenProvider tokens = tokenProvider_;
    const std::shared_ptr<SerialWorker> worker = worker_;

    if (!marker.ownerID) {
        throw APIError::notAuthenticated();
    }
    if (!marker.repairUploadIntent) {
        throw malformed("Recording upload intent was not persisted");
    }
    const QString owner = *marker.ownerID;
    const QString path = marker.audioPath;

    auto hashing = [path, cancellation] { return RecordingFileFacts::read(path, cancellation); };
    const RecordingFileFacts facts = co_await worker->run(std::move(hashing));
    cancellation.throwIfCancelled();

    APIRecordingRepairClaim claim;
    claim.clientID = RecordingClientID::clientID(QFileInfo(path).completeBaseName());
    claim.durationSeconds = facts.duration;
    claim.sha256 = facts.sha256;
    claim.sizeBytes = facts.size;
    claim.intent = *marker.repairUploadIntent;
    claim.startedAt = marker.startedAt;
    if (const auto context =
            TranscriptionContext::fromPlannedTitle(marker.plannedTitle, marker.attendeeNames)) {
        claim.context = context->payload();
    }

    std::optional<APIRecordingUploadSlot> slot;
    std::exception_ptr claimError;
    try {
        const QString token = co_await tokens(owner);
        slot = co_await client->claimRecordingRepair(claim, token, cancellation);
    } catch (const APIError&) {
        claimError = std::current_exception();
    }
    if (claimError) {
        try {
            std::rethrow_exception(claimError);
        } catch (const APIError& error) {
            if (!error.isRetryable()) {
                throw RecordingUploadClaimFailure(error);
            }
            throw;
        }
    }
    if (slot->chunkSizeBytes < 1 || slot->chunkSizeBytes > kMaximumChunkBytes) {
        throw malformed("Invalid repair chunk size");
    }

    const auto file = std::make_shared<const RecordingFile>(path);
    if (!file->isOpen()) {
        throw malformed("Recording file cannot be read");
    }
    const qint64 size = facts.size;
    const qint64 chunkSize = slot->chunkSizeBytes;
    qint64 offset = 0;
    qint64 lastConflictOffset = 0;
    bool conflictAllowed = true;
    // The next chunk, read while the one before it travels; at most two chunks are held at once.
    std::optional<ChunkRead> ahead;
    // The buffer of the chunk before last, once its upload let go of it: the next read goes into it.
    QByteArray spare;
    while (offset < size) {
        cancellation.throwIfCancelled();
        // Only to learn that the owner is still the signed-in account: the chunk carries no token.
        co_await tokens(owner);
        const qint64 length = std::min(size - offset, chunkSize);
        if (!ahead || ahead->offset != offset || ahead->length != length) {
            // None ahead yet, or the service moved the cursor elsewhere.
            ahead = startReading(*worker, file, offset, length, std::exchange(spare, QByteArray()));
        }
        QByteArray chunk = co_await ahead->bytes.take();
        ahead.reset();
        if (chunk.isEmpty()) {
            throw malformed("Recording changed during repair");
        }
        const qint64 chunkEnd = offset + chunk.size();
        if (chunkEnd < size) {
            ahead = startReading(*worker, file, chunkEnd, std::min(size - chunkEnd, chunkSize),
                                 std::exchange(spare, QByteArray()));
        }
        std::optional<qint64> received;
        std::optional<qint64> resumeAt;
        try {
            const APIRecordingUploadOffset answer = co_await client->uploadRecordingRepairChunk(
                slot->uploadURL, chunk, offset, size, cancellation);
            received = answer.receivedBytes;
        } catch (const APIRecordingUploadOffsetConflict& conflict) {
            resumeAt = conflict.receivedBytes();
        }
        // Its upload has ended; were a share of it still held elsewhere, the read would take new memory.
        spare = std::exchange(chunk, QByteArray());
        if (received) {
            if (*received < chunkEnd || *received > size) {
                throw malformed("Invalid repair upload cursor");
            }
            offset = *received;
            lastConflictOffset = 0;
            conflictAllowed = true;
            continue;
        }
        const qint64 cursor = *resumeAt;
        if (cursor < 0 || cursor > size || (cursor == lastConflictOffset && !conflictAllowed)) {
            throw malformed("Invalid or repeated repair upload cursor");
        }
        offset = cursor;
        lastConflictOffset = cursor;
        conflictAllowed = false;
    }

    cancellation.throwIfCancelled();
    const QString token = co_await tokens(owner);
    const APIRecordingRepairJob job =
        co_await client->completeRecordingRepair(slot->recordingID, facts.sha256, token, cancellation);
    co_return job.jobID;
}

} // namespace corvel
