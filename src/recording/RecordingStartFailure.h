#pragma once

#include <QHashFunctions>

namespace corvel {

// Why the last start attempt was refused.
enum class RecordingStartFailure {
    microphoneDenied,
    capturePermissionMissing,
    // The account gate refused the start, or the recorder did not start.
    refused,
};

inline size_t qHash(RecordingStartFailure failure, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(failure), seed);
}

} // namespace corvel
