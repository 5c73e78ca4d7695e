/*
 * Checks how much audio is found in WAV files whose header does not match their contents, as when
 * a recorder is killed. The helpers build a header with a chosen data size, extra chunks and
 * countable samples, and the fixture writes them to a temporary file. The duration reader and the
 * decoder must agree on the length, and decoding must reach the last whole frame.
 */
#include "notes/AudioFileDuration.h"
#include "notes/FileAudioByteSource.h"
#include "notes/NoteAudioDecoder.h"

#include "support/TempDirFixture.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace corvel {
namespace {

constexpr int kRate = 24000;
// 2 bytes per mono sample, so 48000 bytes are one second.
constexpr qsizetype kSecondBytes = qsizetype(kRate) * 2;

// A mono 16-bit 24 kHz header whose data chunk declares `declared` bytes.
QByteArray wavHead(quint32 declared) {
    // The RIFF size at offset 4 stays zero in all these files; just the data size at offset 40
    // varies.
    QByteArray bytes(44, '\0');
    char* p = bytes.data();
    memcpy(p, "RIFF", 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(kRate, p + 24);
    qToLittleEndian<quint32>(kRate * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(declared, p + 40);
    return bytes;
}

// The array type admits a four-letter id with its terminator. No padding byte is added, so bodies
// should have an even length.
QByteArray chunk(const char (&id)[5], const QByteArray& body) {
    QByteArray bytes(id, 4);
    bytes.resize(8);
    qToLittleEndian<quint32>(quint32(body.size()), bytes.data() + 4);
    return bytes + body;
}

// Samples counting up so the last decoded one tells where playback stopped.
QByteArray ramp(qsizetype bytes) {
    QByteArray pcm(bytes, '\0');
    // Values wrap at 30000 to stay within 16 bits. An odd last byte stays zero.
    for (qsizetype i = 0; i + 1 < bytes; i += 2) {
        qToLittleEndian<qint16>(qint16((i / 2) % 30000), pcm.data() + i);
    }
    return pcm;
}

class WavDataExtentTest : public test::TempDirFixture {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString file = path(name + QStringLiteral(".wav"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // `out` is closed on return, which flushes the bytes before a reader opens the path.
        return file;
    }
};

TEST_F(WavDataExtentTest, RecordingsCountTheAudioTheFileHolds) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int64_t frames;
    };
    const QByteArray second = ramp(kSecondBytes);
    const QByteArray twoSeconds = ramp(2 * kSecondBytes);
    // The declared size holds when it ends at the end of the file or at a complete chunk;
    // otherwise the audio runs to the end of the file. The cut LIST chunk promises 26 bytes but
    // has 12, so its 20 bytes count as 10 more frames. An odd byte at the end is dropped.
    const Case cases[] = {
        // The writer updated the header after one second and was killed a second later.
        {"killed-writer", wavHead(quint32(kSecondBytes)) + twoSeconds, 2 * kRate},
        {"killed-mid-frame", wavHead(quint32(kSecondBytes)) + twoSeconds + QByteArray(1, '\x07'), 2 * kRate},
        {"trailing-list", wavHead(quint32(kSecondBytes)) + second + chunk("LIST", QByteArray(26, 'x')),
         kRate},
        {"list-cut-short",
         wavHead(quint32(kSecondBytes)) + second + chunk("LIST", QByteArray(26, 'x')).left(20), kRate + 10},
        {"size-zero", wavHead(0) + second, kRate},
        {"size-unset", wavHead(0xFFFFFFFFu) + second, kRate},
        {"size-past-the-end", wavHead(quint32(3 * kSecondBytes)) + second, kRate},
        {"exact", wavHead(quint32(kSecondBytes)) + second, kRate},
        {"no-audio", wavHead(0), 0},
    };
    for (const Case& c : cases) {
        const QString file = write(QString::fromUtf8(c.name), c.bytes);
        EXPECT_DOUBLE_EQ(AudioFileDuration::seconds(file), double(c.frames) / kRate) << c.name;
        // Opening must succeed even for the file without audio, whose duration is 0.
        const std::unique_ptr<NoteAudioDecoder> decoder =
            NoteAudioDecoder::open(std::make_unique<FileAudioByteSource>(file));
        EXPECT_DOUBLE_EQ(decoder->duration(), double(c.frames) / kRate) << c.name;
    }
}

TEST_F(WavDataExtentTest, AKilledRecordingDecodesToItsLastFrame) {
    const QByteArray pcm = ramp(2 * kSecondBytes);
    const QString file = write(QStringLiteral("killed"), wavHead(quint32(kSecondBytes)) + pcm);
    const std::unique_ptr<NoteAudioDecoder> decoder =
        NoteAudioDecoder::open(std::make_unique<FileAudioByteSource>(file));
    std::vector<int16_t> all;
    std::vector<int16_t> block;
    while (decoder->decode(block)) {
        all.insert(all.end(), block.begin(), block.end());
        // Emptied on each pass, so the total is right whether decode appends or replaces.
        block.clear();
    }
    ASSERT_EQ(all.size(), size_t(2 * kRate));
    // Sample 47999 has the value 17999; stopping at the declared second would end on 23999.
    EXPECT_EQ(all.back(), qFromLittleEndian<qint16>(pcm.constData() + pcm.size() - 2));
}

} // namespace
} // namespace corvel
