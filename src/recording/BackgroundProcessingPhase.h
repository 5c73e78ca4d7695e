#pragma once

#include <QHashFunctions>

namespace corvel {

// What recording work runs after the stop.
enum class BackgroundProcessingPhase {
    awaitingServerNote,
};

inline size_t qHash(BackgroundProcessingPhase phase, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(phase), seed);
}

} // namespace corvel
