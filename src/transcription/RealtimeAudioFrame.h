#pragma once

#include <QByteArray>

namespace corvel {

// One unit the send loop takes from the audio queue: bytes held in memory, or a byte range of the
// stream that left memory and must be read back from the recording's WAV file.
struct RealtimeAudioFrame {
    enum class Kind { audio, onDisk };

    Kind kind = Kind::audio;
    QByteArray bytes;  // audio
    qint64 offset = 0; // onDisk: stream offset of the first byte
    qint64 count = 0;  // onDisk: number of bytes

    static RealtimeAudioFrame audio(QByteArray bytes) { return {Kind::audio, std::move(bytes), 0, 0}; }
    static RealtimeAudioFrame onDisk(qint64 offset, qint64 count) {
        return {Kind::onDisk, {}, offset, count};
    }

    bool isOnDisk() const { return kind == Kind::onDisk; }
    qint64 size() const { return kind == Kind::audio ? bytes.size() : count; }

    friend bool operator==(const RealtimeAudioFrame&, const RealtimeAudioFrame&) = default;
};

} // namespace corvel
