#pragma once

#include "foundation/CancellationToken.h"

#include <QString>

namespace corvel {

// What a repair claim says of the kept recording: its size in bytes (header included), its length
// in seconds and the SHA-256 of every byte. Reading them blocks on the whole file, so it runs on a
// worker thread, never the main thread.
struct RecordingFileFacts {
    static constexpr qint64 kHashPieceBytes = 1024 * 1024;

    qint64 size = 0;
    double duration = 0;
    // 64 lower-case hexadecimal digits.
    QString sha256;

    // Throws APIError::malformedResponse("Repair requires mono Int16 PCM WAV") for any other file,
    // APIError::malformedResponse for one that cannot be read, and CancellationError when `token`
    // fires between two pieces. The file is opened and closed here, so the job owns its handle.
    static RecordingFileFacts read(const QString& path, const CancellationToken& token = {});
};

} // namespace corvel
