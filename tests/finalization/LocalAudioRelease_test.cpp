/*
 * Checks when a local WAV recording may be deleted because the service already stores its audio,
 * using real files in a temporary folder. One table of WAV fixtures drives two tests: the first
 * compares the measured PCM byte count, the second derives stored counts around that number and
 * checks the return value, the file and the log line. Further tests measure a file still being
 * written and a sparse one past 2 GiB, then cover the 16k copy and folders that cannot be looked
 * into. Throughout, a file that cannot be measured or seen has to count as not releasable.
 */
#include "finalization/LocalAudioRelease.h"

#include "LogCapture.h"
#include "TempDirFixture.h"
#include "WavFixtures.h"
#include "audio/LocalRecordingPCMReader.h"
#include "audio/WavFileWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvel {
namespace {

using test::WavFixture;

class LocalAudioReleaseTest : public test::TempDirFixture {
protected:
    // The table loops call this again and again with one name, so each call has to replace the
    // previous case's content.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString file = path(name);
        test::writeFile(file, bytes);
        return file;
    }
};

// `expected` is in bytes, not frames; nullopt marks a file the measure must refuse, which
// storedCases() turns into a case that is never deleted.
struct MeasureCase {
    const char* name;
    WavFixture fixture;
    std::optional<qint64> expected;
};

// Only the frame count is set. The cases count two bytes a frame on the fixture's defaults, so
// 48000 frames give 96000 bytes.
WavFixture mono(qint64 frames) {
    WavFixture fixture;
    fixture.frames = frames;
    return fixture;
}

std::vector<MeasureCase> measureCases() {
    std::vector<MeasureCase> cases;
    cases.push_back({"mono 16-bit", mono(48000), 96000});
    WavFixture killed = mono(48000);
    killed.declaredDataSize = 24000; // header last refreshed half a second of audio ago
    // Going by the declared 24000 would under-count, and a service holding just those bytes would
    // then seem to cover all 96000.
    cases.push_back({"killed writer counts to the end", killed, 96000});
    WavFixture provisional = mono(1000);
    provisional.declaredDataSize = 0;
    cases.push_back({"provisional zero size", provisional, 2000});
    WavFixture oversized = mono(1000);
    oversized.declaredDataSize = 0xFFFFFFFF;
    cases.push_back({"size past the file", oversized, 2000});
    WavFixture oddTail = mono(1000);
    // 1000 frames and one stray byte make 2001 bytes of data; only whole two-byte frames count, so
    // 2000.
    oddTail.trailer = QByteArray(1, '\x05');
    cases.push_back({"half a frame at the end is not counted", oddTail, 2000});
    WavFixture list = mono(1000);
    list.trailer = WavFixture::listChunk("INFOISFT\x05\0\0\0Lavf\0");
    cases.push_back({"trailing LIST chunk is not audio", list, 2000});
    WavFixture fakeChunk = mono(1000);
    // The counterpart of the LIST case: there the bytes after the declared end form a real chunk
    // and are left out, here they are samples and must be counted.
    fakeChunk.declaredDataSize = 1000;
    cases.push_back({"samples after the declared size are not a chunk", fakeChunk, 2000});
    WavFixture extensible = mono(500);
    extensible.formatTag = 0xFFFE;
    cases.push_back({"extensible PCM", extensible, 1000});
    WavFixture rate = mono(500);
    rate.sampleRate = 16000;
    cases.push_back({"any rate", rate, 1000});
    WavFixture stereo = mono(500);
    stereo.channels = 2;
    cases.push_back({"stereo", stereo, std::nullopt});
    WavFixture floating = mono(500);
    floating.formatTag = 3;
    floating.bitsPerSample = 32;
    cases.push_back({"float", floating, std::nullopt});
    WavFixture extensibleFloat = mono(500);
    // The extensible tag alone does not settle the sample type: the same 0xFFFE is measured above
    // and refused here because of the sub-format.
    extensibleFloat.formatTag = 0xFFFE;
    extensibleFloat.subFormat = 3;
    cases.push_back({"extensible float", extensibleFloat, std::nullopt});
    WavFixture deep = mono(500);
    deep.bitsPerSample = 24;
    cases.push_back({"24-bit", deep, std::nullopt});
    // Expected as nullopt rather than 0, since any positive stored count would cover a measured 0.
    cases.push_back({"zero frames", mono(0), std::nullopt});
    return cases;
}

TEST_F(LocalAudioReleaseTest, MeasuresOnlyMono16BitPCMAndNeverUnderCounts) {
    for (const MeasureCase& c : measureCases()) {
        SCOPED_TRACE(c.name);
        const QString file = write(QStringLiteral("m.wav"), c.fixture.bytes());
        EXPECT_EQ(LocalAudioRelease::comparablePCMByteCount(file), c.expected);
    }
    EXPECT_EQ(
        LocalAudioRelease::comparablePCMByteCount(write(QStringLiteral("n.wav"), "not a riff file at all")),
        std::nullopt);
    EXPECT_EQ(LocalAudioRelease::comparablePCMByteCount(path(QStringLiteral("absent.wav"))), std::nullopt);
    EXPECT_EQ(LocalAudioRelease::comparablePCMByteCount(root()), std::nullopt);
}

TEST_F(LocalAudioReleaseTest, MeasuresWhatTheRecorderWritesWhileAndAfterWriting) {
    const QString file = path(QStringLiteral("rec.wav"));
    WavFileWriter writer(file, 24000);
    const std::vector<int16_t> samples(24000, 17);
    ASSERT_EQ(writer.append(samples), 0);
    // Refreshing between the two appends leaves the header at 48000 bytes while the data grows to
    // 96000, the state of a recording in progress.
    ASSERT_EQ(writer.refreshHeader(), 0);
    ASSERT_EQ(writer.append(samples), 0);
    // The header still says one second; the file holds two.
    EXPECT_EQ(LocalAudioRelease::comparablePCMByteCount(file), 96000);
    writer.close();
    EXPECT_EQ(LocalAudioRelease::comparablePCMByteCount(file), 96000);
}

TEST_F(LocalAudioReleaseTest, MeasuresAHugeSparseFileFromItsHeader) {
    WavFixture header = mono(0);
    header.declaredDataSize = 0;
    const QString file = write(QStringLiteral("big.wav"), header.bytes());
    const qint64 size = qint64(3) << 30;
    // truncate() lengthens the 44-byte file to 3 GiB without writing samples. The header declares
    // zero, so the count must come from the file's length, and 3221225428 does not fit a signed
    // 32-bit integer.
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), size), 0);
    EXPECT_EQ(LocalAudioRelease::comparablePCMByteCount(file), size - 44);
}

struct StoredCase {
    std::string name;
    QByteArray file;
    qint64 stored;
    // The file's PCM byte count when the release compares it; absent for files it never measures.
    std::optional<qint64> measured;
    bool deleted;
};

// Every fixture against the stored counts around its own: only a count that covers every frame
// deletes, and foreign formats are never deleted, whatever the count.
std::vector<StoredCase> storedCases() {
    std::vector<StoredCase> cases;
    for (const MeasureCase& c : measureCases()) {
        const QByteArray file = c.fixture.bytes();
        if (!c.expected) {
            // The stored count of 1 TiB exceeds any fixture, so a refusal here cannot come from a
            // shortfall.
            cases.push_back(
                {std::string(c.name) + ", any count", file, qint64(1) << 40, std::nullopt, false});
            continue;
        }
        const qint64 local = *c.expected;
        // With 96000 local bytes, 96000 and 96001 delete, 95999 is kept and logged as short, and 0
        // and -5 are kept with no log line, hence no measured count for them.
        const auto add = [&](const char* count, qint64 stored, bool deleted) {
            cases.push_back({std::string(c.name) + ", " + count, file, stored,
                             stored > 0 ? std::optional(local) : std::nullopt, deleted});
        };
        add("equal", local, true);
        add("more", local + 1, true);
        add("one byte short", local - 1, false);
        add("zero", 0, false);
        add("negative", -5, false);
        // For the killed writer this offers 24000 against 96000 bytes. Declared sizes of zero or
        // past the data are left out, as they are no partial count.
        if (c.fixture.declaredDataSize > 0 && c.fixture.declaredDataSize < local) {
            add("only the declared part", c.fixture.declaredDataSize, false);
        }
    }
    return cases;
}

TEST_F(LocalAudioReleaseTest, DeletesOnlyWhenTheStoredCountCoversTheFile) {
    for (const StoredCase& c : storedCases()) {
        SCOPED_TRACE(c.name);
        const QString file = write(QStringLiteral("A.wav"), c.file);
        // A new capture for each case, because the checks below compare the whole list of lines
        // and not just one of them.
        test::LogCapture log;
        EXPECT_EQ(LocalAudioRelease::discardStoredRecording(file, c.stored, QStringLiteral("status")),
                  c.deleted);
        EXPECT_EQ(QFile::exists(file), !c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(test::readFile(file), c.file);
        }
        const QStringList lines = log.matching(QStringLiteral("recording."));
        const QString counts = QStringLiteral(" source=status bytes=%1 stored=%2 file=A.wav")
                                   .arg(c.measured.value_or(0))
                                   .arg(c.stored);
        if (c.deleted) {
            EXPECT_EQ(
                lines,
                QStringList{QStringLiteral("recording.local_audio_released reason=audio_stored") + counts});
        } else if (c.measured) {
            EXPECT_EQ(lines,
                      QStringList{QStringLiteral("recording.local_audio_kept reason=stored_short") + counts});
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
    }
}

TEST_F(LocalAudioReleaseTest, ReleasingWithANoteTakesTheSixteenKCopyAlong) {
    const QString file = path(QStringLiteral("A.wav"));
    const QString copy = path(QStringLiteral("A.16k.wav"));
    EXPECT_EQ(LocalAudioRelease::sixteenKCopyPath(file), copy);

    // 100 frames are 200 bytes, so below 200 just covers the file and 199 is one byte short.
    test::writeFile(file, mono(100).bytes());
    test::writeFile(copy, "copy");
    // No note: nothing, even with matching counts.
    EXPECT_FALSE(LocalAudioRelease::discardLocalRecording(file, std::nullopt, 200));
    // No count, or a count that does not cover: kept, and so is the copy.
    EXPECT_FALSE(LocalAudioRelease::discardLocalRecording(file, QStringLiteral("n1"), std::nullopt));
    EXPECT_FALSE(LocalAudioRelease::discardLocalRecording(file, QStringLiteral("n1"), 199));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(copy));

    EXPECT_TRUE(LocalAudioRelease::discardLocalRecording(file, QStringLiteral("n1"), 200));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(copy));

    // Already gone: released without a count, and a copy left behind goes too.
    test::writeFile(copy, "copy");
    EXPECT_TRUE(LocalAudioRelease::discardLocalRecording(file, QStringLiteral("n1"), std::nullopt));
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(LocalAudioReleaseTest, ARecordingInAFolderThatCannotBeSeenIsNotGone) {
    const QString unmounted = path(QStringLiteral("Volumes/Disk/Recordings/A.wav"));
    EXPECT_EQ(recordingFilePresence(unmounted), RecordingFilePresence::unknown);
    // Unlike the missing file in the test above, an unknown one is not released without a count:
    // the disk may come back with the recording on it.
    EXPECT_FALSE(LocalAudioRelease::discardLocalRecording(unmounted, QStringLiteral("n1"), std::nullopt));

    ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("locked")));
    const QString locked = path(QStringLiteral("locked"));
    const QString inside = locked + QStringLiteral("/A.wav");
    test::writeFile(inside, mono(10).bytes());
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // Root passes the folder's permissions and would see the file, so these checks hold only for
    // other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(recordingFilePresence(inside), RecordingFilePresence::unknown);
        EXPECT_FALSE(LocalAudioRelease::discardLocalRecording(inside, QStringLiteral("n1"), std::nullopt));
    }
    // Access has to come back before the last two checks, and so that the temporary folder can be
    // cleared. The checks in between are EXPECTs, so a failure there still reaches this line.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0700), 0);
    EXPECT_EQ(recordingFilePresence(inside), RecordingFilePresence::present);
    EXPECT_EQ(recordingFilePresence(locked + QStringLiteral("/B.wav")), RecordingFilePresence::missing);
}

TEST(WavLayoutSharing, TheLiveReaderAndTheMeasureAgreeOnWhereDataStarts) {
    WavFixture list = mono(10);
    const QByteArray plain = list.bytes();
    const auto* begin = reinterpret_cast<const unsigned char*>(plain.constData());
    EXPECT_EQ(LocalRecordingPCMReader::dataStart({begin, static_cast<size_t>(plain.size())}, 24000, 1), 44);
    // The reader refuses a rate other than the one asked for, whereas the measure accepts any
    // rate.
    EXPECT_EQ(LocalRecordingPCMReader::dataStart({begin, static_cast<size_t>(plain.size())}, 48000, 1),
              std::nullopt);
}

} // namespace
} // namespace corvel
