/*
 * Builds small WAV files byte by byte and checks the length in seconds that is read back from
 * them. The header helper and the fixture's write method feed one table of cases, which covers
 * declared sizes that can and cannot be believed. Input that is no audio, empty or absent counts
 * as zero seconds.
 */
#include "notes/AudioFileDuration.h"
#include "notes/WavHeader.h"

#include "support/TempDirFixture.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// A 16-bit WAV header of `rate` Hz and `channels` channels whose data chunk declares `declared` bytes.
QByteArray header(quint32 declared, quint32 rate = 24000, quint16 channels = 1, quint16 bits = 16) {
    // Fields not set below stay zero, among them the RIFF size at byte 4 and the byte rate at 28.
    QByteArray bytes(44, '\0');
    char* p = bytes.data();
    memcpy(p, "RIFF", 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(channels, p + 22);
    qToLittleEndian<quint32>(rate, p + 24);
    qToLittleEndian<quint16>(bits, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(declared, p + 40);
    return bytes;
}

class AudioFileDurationTest : public test::TempDirFixture {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        // The file is closed when out goes out of scope, so its bytes are on disk before the
        // caller reads the path.
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
};

TEST_F(AudioFileDurationTest, ReadsWavLengthsFromTheHeaderAndTheFileSize) {
    struct Case {
        const char* name;
        QByteArray bytes;
        double seconds;
    };
    // One second at the default format: 24000 samples of 2 bytes in one channel. At 8 bits the
    // same bytes last 2 seconds.
    const QByteArray second(48000, '\x01');
    // The LIST chunk must not add to the length. A declared 96000 would be 2 seconds, but only
    // 48000 bytes follow, so 1 is right.
    const Case cases[] = {
        {"declared, then a chunk", header(48000) + second + QByteArray("LIST\x04\0\0\0abcd", 12), 1.0},
        {"zero size: what follows", header(0) + second, 1.0},
        {"unset size: what follows", header(0xFFFFFFFFu) + second, 1.0},
        {"size past the file: what follows", header(96000) + second, 1.0},
        {"stereo 48 kHz", header(192000, 48000, 2) + QByteArray(192000, '\0'), 1.0},
        {"8-bit: through FFmpeg", header(48000, 24000, 1, 8) + second, 2.0},
        {"not audio at all", QByteArray("hello, this is text"), 0.0},
        {"empty", QByteArray(), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AudioFileDuration::seconds(write(QString::fromUtf8(c.name), c.bytes)), c.seconds)
            << c.name;
    EXPECT_EQ(AudioFileDuration::seconds(path(QStringLiteral("missing.wav"))), 0.0);
    // Thirty bytes end inside the format chunk, whose body runs from byte 20 to 35.
    EXPECT_EQ(WavHeader::parse(header(10).left(30)), std::nullopt);
}

} // namespace
} // namespace corvel
