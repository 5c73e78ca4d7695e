/*
 * Tests the WAV writer, the reader that follows a file while it grows, and the registry that
 * finalises headers at termination. They work on real files in temporary folders and compare raw
 * bytes at fixed offsets of the 44-byte header: 4 for the RIFF size, 24 for the sample rate, 40
 * for the data size. Header variants the writer does not produce are assembled by hand from
 * chunks.
 */
#include "audio/LocalRecordingPCMReader.h"
#include "audio/WavFileWriter.h"
#include "audio/WavHeaderRegistry.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <thread>

using corvel::LocalRecordingPCMReader;
using corvel::WavFileWriter;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Copies the bytes in host order, so the result is right on a little-endian machine. The caller
// must make sure that at + 4 lies within the array.
uint32_t le32(const QByteArray& bytes, int at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.constData() + at, 4);
    return value;
}

// Builds a RIFF/WAVE header from chunks given as (identifier, payload).
QByteArray riff(const std::vector<std::pair<QByteArray, QByteArray>>& chunks) {
    // The explicit length keeps the zero bytes, at which a plain C string would end. The RIFF size
    // stays 0, and the table below expects such headers to be accepted.
    QByteArray out("RIFF\0\0\0\0WAVE", 12);
    for (const auto& [id, payload] : chunks) {
        out += id;
        const auto size = static_cast<uint32_t>(payload.size());
        out += QByteArray(reinterpret_cast<const char*>(&size), 4);
        out += payload;
        // Chunks start at even offsets. The pad byte is not counted in the size field, so a 3-byte
        // payload declares 3 but takes up 4.
        if (payload.size() % 2 == 1) {
            out += '\0';
        }
    }
    return out;
}

QByteArray fmtPayload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    QByteArray p(16, '\0');
    std::memcpy(p.data(), &tag, 2);
    std::memcpy(p.data() + 2, &channels, 2);
    std::memcpy(p.data() + 4, &rate, 4);
    // For mono 16-bit at 24000 Hz this is 24000 * 1 * 16 / 8 = 48000 bytes per second, and the
    // alignment below is 2 bytes per frame.
    const uint32_t byteRate = rate * channels * bits / 8;
    std::memcpy(p.data() + 8, &byteRate, 4);
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::memcpy(p.data() + 12, &align, 2);
    std::memcpy(p.data() + 14, &bits, 2);
    return p;
}

std::optional<int64_t> startOf(const QByteArray& header, int rate = 24000, int channels = 1) {
    return LocalRecordingPCMReader::dataStart(
        std::span(reinterpret_cast<const unsigned char*>(header.constData()),
                  static_cast<size_t>(header.size())),
        rate, channels);
}

// Caps the size of files this process may write for as long as the object lives, to make a write
// fail part way as on a full disk. Both the limit and the signal handler belong to the whole
// process, so keep the scope small.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        // By default SIGXFSZ ends the process. When it is ignored, the write returns EFBIG
        // instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Lowering just the soft limit lets the destructor raise it again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

TEST(WavFileWriter, WritesCanonicalMonoHeaderAndRefreshesSizes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    WavFileWriter writer(path, 24000);
    const std::vector<int16_t> chunk(480, 1234);
    ASSERT_EQ(writer.append(chunk), 0);
    ASSERT_EQ(writer.append(chunk), 0);

    QByteArray bytes = fileBytes(path);
    // Each chunk is 480 samples of 2 bytes, so two of them add 1920 bytes to the 44-byte header.
    ASSERT_EQ(bytes.size(), 44 + 1920);
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 24), 24000U);
    EXPECT_EQ(le32(bytes, 28), 48000U);
    EXPECT_EQ(le32(bytes, 40), 0U) << "sizes stay provisional until refreshed";

    ASSERT_EQ(writer.refreshHeader(), 0);
    bytes = fileBytes(path);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 bytes of header plus the data.
    EXPECT_EQ(le32(bytes, 4), 36U + 1920U);
    EXPECT_EQ(le32(bytes, 40), 1920U);

    writer.append(chunk);
    writer.close();
    bytes = fileBytes(path);
    // Closing brings the sizes up to date without a separate refresh: 3 * 960 = 2880.
    EXPECT_EQ(le32(bytes, 40), 2880U);
    EXPECT_FALSE(writer.isOpen());
}

TEST(WavFileWriter, UncreatableFileThrowsWithErrno) {
    QTemporaryDir dir;
    try {
        WavFileWriter writer(dir.filePath("missing/a.wav"), 24000);
        FAIL() << "expected a WavFileError";
    } catch (const corvel::WavFileError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

TEST(WavFileWriter, FailedWriteIsCutBackToWholeChunks) {
    QTemporaryDir dir;
    const QString path = dir.filePath("full.wav");
    WavFileWriter writer(path, 24000);
    const std::vector<int16_t> chunk(480, 7);
    ASSERT_EQ(writer.append(chunk), 0);
    {
        // Room for half a chunk more: the write fails part way.
        const FileSizeLimit limit(44 + 960 + 480);
        // The limit is 1484 bytes and the file already has 1004, so 480 of the 960 bytes fit
        // before the error.
        EXPECT_EQ(writer.append(chunk), EFBIG);
    }
    EXPECT_EQ(QFileInfo(path).size(), 44 + 960);
    EXPECT_EQ(writer.dataByteCount(), 960);
    // With the limit lifted the same writer goes on, and the new chunk directly follows the first
    // one. Leftover bytes of the failed write would show up in the file size here.
    ASSERT_EQ(writer.append(chunk), 0);
    EXPECT_EQ(QFileInfo(path).size(), 44 + 1920);
}

TEST(LocalRecordingPCMReader, HeaderWalkTable) {
    const QByteArray fmt = fmtPayload(1, 1, 24000, 16);
    struct Case {
        const char* name;
        QByteArray header;
        std::optional<int64_t> expected;
    };
    // The expected value is the offset of the first sample, just after the data chunk's 8-byte
    // header. With the 10-byte LIST it is 12 + 24 + 18 + 8 = 62; with the 3-byte filler and its
    // pad byte it is 12 + 24 + 12 + 8 = 56. The truncated case stops at byte 30, inside the fmt
    // payload that runs from 20 to 36.
    const std::vector<Case> cases = {
        {"canonical", riff({{"fmt ", fmt}, {"data", {}}}), 44},
        {"extensible tag", riff({{"fmt ", fmtPayload(0xFFFE, 1, 24000, 16)}, {"data", {}}}), 44},
        {"LIST skipped", riff({{"fmt ", fmt}, {"LIST", QByteArray(10, 'x')}, {"data", {}}}), 62},
        {"odd filler and pad", riff({{"fmt ", fmt}, {"FLLR", QByteArray(3, 'x')}, {"data", {}}}), 56},
        {"data before fmt", riff({{"data", {}}, {"fmt ", fmt}}), std::nullopt},
        {"float", riff({{"fmt ", fmtPayload(3, 1, 24000, 32)}, {"data", {}}}), std::nullopt},
        {"24 bit", riff({{"fmt ", fmtPayload(1, 1, 24000, 24)}, {"data", {}}}), std::nullopt},
        {"stereo", riff({{"fmt ", fmtPayload(1, 2, 24000, 16)}, {"data", {}}}), std::nullopt},
        {"48 kHz", riff({{"fmt ", fmtPayload(1, 1, 48000, 16)}, {"data", {}}}), std::nullopt},
        {"not RIFF", QByteArray("RIFX") + riff({{"fmt ", fmt}, {"data", {}}}).mid(4), std::nullopt},
        {"not WAVE", riff({{"fmt ", fmt}, {"data", {}}}).replace(8, 4, "AVI "), std::nullopt},
        {"truncated fmt", riff({{"fmt ", fmt}, {"data", {}}}).left(30), std::nullopt},
        {"no data yet", riff({{"fmt ", fmt}}), std::nullopt},
        {"three bytes", QByteArray("RIF"), std::nullopt},
        {"non-ASCII id", riff({{"fmt ", fmt}, {QByteArray("\xff\xfe\xfd\xfc", 4), {}}, {"data", {}}}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startOf(c.header), c.expected) << c.name;
    }
}

TEST(LocalRecordingPCMReader, ReadsExactRangesOfAGrowingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("growing.wav");
    // The reader is created before the file exists and kept throughout, so an early failed read
    // must not spoil the later ones.
    LocalRecordingPCMReader reader(path, 24000, 1);
    EXPECT_FALSE(reader.read(0, 2)) << "no file yet";

    {
        QFile partial(path);
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write("RIFF\0\0", 6);
    }
    EXPECT_FALSE(reader.read(0, 2)) << "header not complete yet";
    // The writer replaces the six partial bytes with a full header.
    WavFileWriter writer(path, 24000);
    EXPECT_FALSE(reader.read(0, 2)) << "header complete, no sample yet";
    std::vector<int16_t> samples(5000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i);
    }
    ASSERT_EQ(writer.append(samples), 0);

    // The header has not been refreshed since the append, so its data size is still 0. The read
    // must therefore go by the bytes actually on disk.
    const auto first = reader.read(0, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QByteArray("\0\0", 2));
    // Offsets and lengths are in bytes of sample data: byte 200 is sample 100, so samples 100 and
    // 101 come back as 0x64 and 0x65, low byte first.
    const auto middle = reader.read(200, 4);
    ASSERT_TRUE(middle);
    EXPECT_EQ(*middle, QByteArray("\x64\0\x65\0", 4));

    // A range that is not fully there yields nothing at all, not a shorter result.
    EXPECT_FALSE(reader.read(0, 16000)) << "only 10000 bytes on disk";
    EXPECT_FALSE(reader.read(-1, 10));
    EXPECT_FALSE(reader.read(0, 0));
    ASSERT_EQ(writer.append(samples), 0);
    const auto whole = reader.read(0, 16000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 16000);
}

TEST(WavHeaderRegistry, TheTerminationRefreshMatchesTheDiskWhileAWriterKeepsAppending) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ending.wav"));
    WavFileWriter writer(path, 24000);
    const std::vector<int16_t> chunk(480, 3);
    std::atomic<int> appended{0};
    // Holds the first error from append and also ends the loop: the thread keeps writing until it
    // is refused.
    std::atomic<int> refusal{0};
    std::thread mix([&] {
        while (refusal.load() == 0) {
            const int error = writer.append(chunk);
            if (error != 0) {
                refusal = error;
            } else {
                ++appended;
            }
        }
    });
    // Makes sure the thread is well into its appends, so that the refresh really competes with
    // them.
    while (appended.load() < 20) {
        std::this_thread::yield();
    }
    // What the SIGTERM handler runs, here while the writer is still going.
    corvel::WavHeaderRegistry::refreshAll();
    mix.join();
    EXPECT_EQ(refusal.load(), ECANCELED) << "nothing is appended after the header was made final";

    const QByteArray bytes = fileBytes(path);
    // The sizes are checked against the file as it is after the thread has ended, so a chunk
    // slipping in behind the refresh would show as a mismatch.
    EXPECT_EQ(le32(bytes, 40), static_cast<uint32_t>(bytes.size() - 44));
    EXPECT_EQ(le32(bytes, 4), static_cast<uint32_t>(bytes.size() - 8));
    EXPECT_EQ(bytes.size() % 2, 0);
    writer.close();
    EXPECT_EQ(fileBytes(path), bytes) << "closing leaves the final header alone";
}

TEST(WavHeaderRegistry, DeclaredSizesAreWholeFramesWithinTheFormatsLimit) {
    struct Case {
        int64_t fileBytes;
        uint32_t dataBytes;
    };
    // A lone byte after the header is half a frame and is dropped, so 45 gives 0 and 961 data
    // bytes give 960. For the huge file the RIFF size, 36 + data, must fit in 32 bits: 0xFFFFFFFF
    // - 36 = 0xFFFFFFDB, rounded down to the even 0xFFFFFFDA.
    const Case cases[] = {
        {0, 0}, {44, 0}, {45, 0}, {46, 2}, {44 + 961, 960}, {int64_t{1} << 33, 0xFFFFFFDA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(corvel::WavHeaderRegistry::dataBytesForFileSize(c.fileBytes), c.dataBytes) << c.fileBytes;
    }
}
