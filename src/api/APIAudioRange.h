#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvel {

// One ranged read of a note's audio: the bytes received and what the answer said about the whole.
struct APIAudioRange {
    QByteArray data;
    // The size of the whole resource as the answer tells it; the body's size when it tells nothing.
    qint64 totalLength = 0;
    std::optional<QString> contentType;
    bool isPartial = false;
    std::optional<int> statusCode;
    std::optional<QString> contentLength;
    std::optional<QString> acceptRanges;
    std::optional<QString> contentRange;

    friend bool operator==(const APIAudioRange&, const APIAudioRange&) = default;

    // The total after the last "/" of a Content-Range, else a 200's Content-Length; each must be a
    // plain signed decimal that fits 64 bits ("*", spaces and overflow do not read).
    static std::optional<qint64> totalLengthFrom(int statusCode, const std::optional<QString>& contentRange,
                                                 const std::optional<QString>& contentLength);
    // An optional sign and decimal digits only, within the signed 64-bit range.
    static std::optional<qint64> strictInteger(QStringView text);
};

} // namespace corvel
