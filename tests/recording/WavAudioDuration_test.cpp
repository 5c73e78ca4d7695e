/*
 * Builds small WAV files in memory, writes them to a temporary folder and checks the duration
 * measured from each. The cases vary the declared data size against the bytes really present,
 * which is how a writer killed midway leaves its file.
 */
#include "recording/WavAudioDuration.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace corvel {
namespace {

QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    // Gives the file's byte order on any host: 24000 (0x5DC0) becomes C0 5D 00 00.
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A mono 16-bit WAV at 24 kHz whose data chunk declares `declared` bytes, followed by `audio` bytes
// of audio and then `trailer`.
QByteArray recording(quint16 formatTag, quint32 declared, int audio, const QByteArray& trailer = {}) {
    QByteArray bytes = "RIFF" + le32(0) + "WAVE";
    // One channel of 2-byte samples at 24000 Hz makes 48000 bytes a second, the divisor behind the
    // expected durations.
    bytes += "fmt " + le32(16) + le16(formatTag) + le16(1) + le32(24000) + le32(48000) + le16(2) + le16(16);
    bytes += "data" + le32(declared) + QByteArray(audio, '\x01') + trailer;
    return bytes;
}

struct DurationCase {
    const char* name;
    QByteArray bytes;
    double seconds;
};

TEST(WavAudioDurationTest, MeasuresByTheSharedRuleForKilledWriters) {
    const QByteArray listChunk = "LIST" + le32(4) + "INFO";
    // A declared 24000 followed by more audio counts all 96000 bytes, 2.0 s; followed by a LIST
    // chunk it holds, 0.5 s. Of 24001 bytes the odd one is dropped.
    const DurationCase cases[] = {
        {"a finished recording", recording(1, 48000, 48000), 1.0},
        {"a killed writer's header that never got a size", recording(1, 0, 24000), 0.5},
        {"a killed writer's stale size, audio after it", recording(1, 24000, 96000), 2.0},
        {"a size followed by a well-formed chunk", recording(1, 24000, 24000, listChunk), 0.5},
        {"a torn last frame", recording(1, 0, 24001), 0.5},
        {"not PCM", recording(3, 48000, 48000), 0.0},
        {"not a WAV file", QByteArray("OggS") + QByteArray(60, '\0'), 0.0},
    };
    QTemporaryDir folder;
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("recording.wav"));
        QFile file(path);
        // The cases share one path, so truncation keeps a longer earlier file from leaving its
        // tail behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_DOUBLE_EQ(WavAudioDuration::seconds(path), c.seconds);
    }
    EXPECT_EQ(WavAudioDuration::seconds(folder.filePath(QStringLiteral("missing.wav"))), 0.0);
}

} // namespace
} // namespace corvel
