#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace corvel {

// Byte ranges of a recording's audio data, addressed from the first audio byte.
class RecordingPCMSource {
public:
    virtual ~RecordingPCMSource() = default;

    // Exactly `count` bytes starting `offset` bytes into the audio data, or nothing.
    virtual std::optional<QByteArray> read(int64_t offset, int64_t count) = 0;
};

} // namespace corvel
