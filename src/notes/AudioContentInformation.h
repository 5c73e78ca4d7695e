#pragma once

#include <QString>

#include <optional>

namespace corvel {

// What a player learns about a streamed audio resource before its bytes: its type, its whole size
// and whether it can be read in byte ranges.
struct AudioContentInformation {
    std::optional<QString> contentType;
    qint64 contentLength = 0;
    bool isByteRangeAccessSupported = false;

    friend bool operator==(const AudioContentInformation&, const AudioContentInformation&) = default;
};

} // namespace corvel
