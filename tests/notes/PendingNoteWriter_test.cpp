/*
 * Tests the writer that turns a recording into a Markdown note beside its audio, later adds prompt
 * runs to that note, and removes it once it is superseded. The fixture points a real notes store
 * at a temporary folder; the tests run the writer's coroutines to their end and compare the
 * results with the file on disk and the captured log. The writer and its static helpers are given
 * the same serial worker for note files. The clock is manual and is not moved, so logged times are
 * exact.
 */
#include "notes/PendingNoteWriter.h"

#include "foundation/AppError.h"
#include "foundation/SerialWorker.h"
#include "foundation/UserDefaults.h"
#include "notes/MarkdownSink.h"
#include "notes/NoteFiles.h"
#include "support/Coro.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TempDirFixture.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// A mono 16-bit 24 kHz WAV file of exactly `totalBytes` bytes.
void writeWav(const QString& path, qint64 totalBytes) {
    // The header takes 44 bytes, so totalBytes must be at least that, or the unsigned size would
    // wrap. For 48044 bytes the data size is 48000 and the RIFF size, which leaves out the first 8
    // bytes of the file, is 48036.
    const quint32 dataSize = quint32(totalBytes - 44);
    QByteArray header("RIFF....WAVEfmt ", 16);
    const auto u32 = [&header](quint32 v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&header](quint16 v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    // Overwrites the four dots, which hold the place of the RIFF size.
    qToLittleEndian<quint32>(dataSize + 36, header.data() + 4);
    // The format chunk: 16 bytes long, PCM, one channel, 24000 frames a second, 48000 bytes a
    // second, 2 bytes a frame, 16 bits a sample. The comma operator runs the calls from left to
    // right, which keeps the fields in order.
    u32(16), u16(1), u16(1), u32(24000), u32(48000), u16(2), u16(16);
    header.append("data", 4);
    u32(dataSize);
    QFile file(path);
    // ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    file.write(QByteArray(qsizetype(dataSize), '\x01'));
}

class PendingNoteWriterTest : public test::TempDirFixture {
protected:
    void SetUp() override {
        TempDirFixture::SetUp();
        folder = path(QStringLiteral("Recordings"));
        QDir().mkpath(folder);
        // Indonesian, so a translated message can be told from text that stays English, such as
        // the placeholder for an empty transcript.
        defaults.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    }

    RecordingSession session(const QString& audio) const {
        return RecordingSession::make(QDateTime(QDate(2025, 3, 4), QTime(9, 15), Qt::UTC), audio,
                                      AudioQuality::compact, QStringLiteral("Weekly sync"), {});
    }

    // runSync() lets the coroutine's exception through, which the failed-write test relies on. A
    // failure text marks the live transcript as interrupted even when there is output.
    PendingNoteResult save(const QString& audio, std::optional<TranscriptionOutput> output,
                           std::optional<QString> failure = std::nullopt) {
        return test::runSync(writer.saveRealtimeTranscript(audio, session(audio), std::move(output),
                                                           std::move(failure), meetingID));
    }

    UserDefaults defaults;
    ManualClock clock;
    SerialWorker noteFiles{QStringLiteral("note-files")};
    QString folder;
    // The lambda reads `folder` when the store asks for it, so the path set in SetUp() counts
    // although the store is built earlier.
    MeetingNotesStore store{defaults, [this] { return folder; }};
    // Takes the store, worker, defaults and clock, so these must stay declared before it.
    PendingNoteWriter writer{store, noteFiles, defaults, clock};
    QUuid meetingID = QUuid(QStringLiteral("6f1c2b9e-0d4a-4c1e-9a7b-2f3e4d5c6b7a"));
};

TEST_F(PendingNoteWriterTest, WritesTheNoteBesideTheAudio) {
    const QString audio = folder + QStringLiteral("/meeting.wav");
    writeWav(audio, 44 + 48000); // one second
    TranscriptionOutput output;
    // 14 characters with both line breaks, the number that the log line below reports.
    output.transcript = QStringLiteral("\nHello there.\n");
    // Speakers are counted over turns and tokens together, by exact spelling. Ana, ana and Budi
    // make 3; the second Ana adds nothing, and the token without a speaker is skipped.
    output.speakerTurns = {{QStringLiteral("Ana"), QStringLiteral("Hello"), 0.0, 1.0},
                           {QStringLiteral("ana"), QStringLiteral("there"), 1.0, 2.0}};
    output.tokens = {{QStringLiteral("x"), {}, {}, QStringLiteral("Ana"), {}},
                     {QStringLiteral("y"), {}, {}, QStringLiteral("Budi"), {}},
                     {QStringLiteral("z"), {}, {}, std::nullopt, {}}};
    test::LogCapture logs;
    // A failure given along with output does not stop the save. Its text goes to the log only,
    // while the note's metadata records the interruption.
    const PendingNoteResult result = save(audio, output, QStringLiteral("socket closed"));

    const QString notePath = folder + QStringLiteral("/meeting.md");
    EXPECT_EQ(result.transcriptURL, QUrl::fromLocalFile(notePath));
    EXPECT_EQ(result.duration, 1.0);
    EXPECT_EQ(result.errorNote, std::nullopt);
    EXPECT_EQ(result.transcript, output.transcript); // written unchanged, not trimmed
    EXPECT_EQ(result.markdown, NoteFiles::readText(notePath));
    // The text on disk can be rendered again from the payload, and further down the metadata is
    // parsed back out of the text, so renderer and parser must change together.
    EXPECT_EQ(result.markdown, MarkdownSink::renderMarkdown(result.payload));
    EXPECT_FALSE(result.markdown.contains(QStringLiteral("socket closed")));
    const TranscriptRevisionMetadata metadata = *result.payload.transcriptMetadata;
    EXPECT_EQ(metadata.distinctSpeakerCount, 3); // Ana, ana, Budi
    EXPECT_TRUE(metadata.realtimeInterrupted);
    EXPECT_EQ(metadata.meetingID, meetingID);
    EXPECT_EQ(metadata.finalizationStatus, TranscriptFinalizationStatus::pending);
    EXPECT_EQ(MarkdownSink::transcriptMetadata(result.markdown), metadata);
    // The whole category is compared, so an extra, missing or reordered line fails too. The size
    // is 44 header bytes plus 48000 of audio, one second at 48000 bytes a second.
    EXPECT_EQ(
        logs.messages(QStringLiteral("Lifecycle")),
        (QStringList{
            QStringLiteral(
                "PERF pending_note.begin audio=meeting.wav audio_duration=1.000s size_bytes=48044"),
            QStringLiteral("Realtime transcript was incomplete: socket closed"),
            QStringLiteral("PERF pending_note.saved audio=meeting.wav elapsed=0.000s transcript_chars=14 "
                           "speaker_turns=2 interrupted=true")}));
}

TEST_F(PendingNoteWriterTest, MarksNotesWithoutAudio) {
    struct Case {
        qint64 bytes;
        bool warned;
    };
    // 4096 bytes is the largest size here that still counts as no audio, and 4097 passes. With -1
    // no file is written, and the writer has to report 0 bytes.
    for (const Case c : {Case{4096, true}, Case{4097, false}, Case{-1, true}}) {
        const QString audio = folder + QStringLiteral("/a%1.wav").arg(c.bytes);
        if (c.bytes > 0)
            writeWav(audio, c.bytes);
        // Whitespace alone counts as no transcript: a placeholder replaces it and the speaker turn
        // is dropped, which is why the speaker count is 0.
        TranscriptionOutput blank;
        blank.transcript = QStringLiteral("  \n ");
        blank.speakerTurns = {{QStringLiteral("Ana"), QStringLiteral("x"), {}, {}}};
        // A fresh capture for each size keeps one case's warning from satisfying the check of the
        // next.
        test::LogCapture logs;
        const PendingNoteResult result = save(audio, blank);
        EXPECT_EQ(result.transcript, QStringLiteral("(No transcript returned.)"));
        EXPECT_TRUE(result.speakerTurns.isEmpty());
        EXPECT_EQ(result.payload.transcriptMetadata->distinctSpeakerCount, 0);
        EXPECT_FALSE(result.payload.transcriptMetadata->realtimeInterrupted);
        EXPECT_EQ(result.errorNote.has_value(), c.warned) << c.bytes;
        if (c.warned) {
            EXPECT_EQ(result.errorNote,
                      QStringLiteral("Tidak ada audio yang terekam. Periksa apakah audio sistem dan "
                                     "mikrofon tersedia."));
            EXPECT_TRUE(logs.contains(
                QStringLiteral("No audio data captured - only %1 bytes").arg(std::max<qint64>(0, c.bytes))));
        }
        if (c.bytes < 0) {
            EXPECT_TRUE(logs.contains(
                QStringLiteral("PERF pending_note.begin audio=a-1.wav audio_duration=0.000s size_bytes=0")));
        }
    }
    // 4096 bytes hold 2026 frames of audio.
    EXPECT_EQ(
        test::runSync(PendingNoteWriter::audioDuration(folder + QStringLiteral("/a4096.wav"), noteFiles)),
        2026.0 / 24000.0);
}

TEST_F(PendingNoteWriterTest, ReportsAFailedWrite) {
    const QString audio = folder + QStringLiteral("/gone/x.wav"); // the note's folder does not exist
    test::LogCapture logs;
    try {
        save(audio, std::nullopt);
        FAIL() << "saved into a missing folder";
    } catch (const AppError& error) {
        // The error names the note that could not be written, x.md, not the audio. The failure is
        // logged as well as thrown.
        EXPECT_EQ(error.code(), AppError::Code::fileWriteFailed);
        EXPECT_EQ(error.url(), QUrl::fromLocalFile(folder + QStringLiteral("/gone/x.md")));
    }
    EXPECT_EQ(logs.matching(QStringLiteral("PERF pending_note.write_failed audio=x.wav error=")).size(), 1);
}

TEST_F(PendingNoteWriterTest, AttachesRunsReloadsAndDiscards) {
    const QString audio = folder + QStringLiteral("/m.wav");
    writeWav(audio, 5000);
    TranscriptionOutput output;
    output.transcript = QStringLiteral("words");
    const PendingNoteResult saved = save(audio, output);
    // With no runs to add, the result comes back unchanged.
    EXPECT_EQ(test::runSync(writer.attachPromptRuns({}, saved)), saved);

    const auto run = [](const char* title, quint64 sequence) {
        return ReusablePromptRun{QUuid::createUuid(),
                                 NuvraRunKind::Question,
                                 QString::fromUtf8(title),
                                 QStringLiteral("p"),
                                 QStringLiteral("r"),
                                 QDateTime(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC),
                                 sequence,
                                 std::nullopt,
                                 std::nullopt};
    };
    // Two callers at once: both runs are kept, one read-edit-write after the other.
    auto first = test::startTask(writer.attachPromptRuns({run("First", 1)}, saved));
    // Both calls start from the same saved result, which holds no runs. The second must edit what
    // the file contains by then; writing from its own copy would drop the first run.
    auto second = test::startTask(writer.attachPromptRuns({run("Second", 2)}, saved));
    // Waits for both, because second->value is dereferenced right after.
    ASSERT_TRUE(test::spinUntil([&] { return first->done() && second->done(); }));
    const PendingNoteResult attached = *second->value;
    EXPECT_EQ(attached.title, QStringLiteral("Weekly sync"));
    EXPECT_EQ(attached.markdown, NoteFiles::readText(saved.transcriptURL.toLocalFile()));
    // The payload holds just the run this caller passed in, while the file, read below, has both.
    EXPECT_EQ(attached.payload.promptRuns.size(), 1);
    EXPECT_EQ(attached.transcript, saved.transcript);
    QStringList titles;
    for (const ReusablePromptRun& stored : store.loadDetail(saved.transcriptURL.toLocalFile()).promptRuns)
        titles.append(stored.promptTitle);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));

    test::LogCapture logs;
    PendingNoteResult missing = saved;
    // When the note is gone, the call logs the failure and returns its input, whereas
    // saveRealtimeTranscript() throws when it cannot write.
    missing.transcriptURL = QUrl::fromLocalFile(folder + QStringLiteral("/none.md"));
    EXPECT_EQ(test::runSync(writer.attachPromptRuns({run("X", 3)}, missing)), missing);
    EXPECT_EQ(logs.matching(QStringLiteral("PERF pending_note.prompt_runs_write_failed audio=none.md error="))
                  .size(),
              1);

    // Removes the note only; the audio beside it stays.
    test::runSync(
        PendingNoteWriter::discardSupersededNote(saved.transcriptURL.toLocalFile(), noteFiles, defaults));
    EXPECT_FALSE(NoteFiles::exists(saved.transcriptURL.toLocalFile()));
    EXPECT_TRUE(NoteFiles::exists(audio));
    EXPECT_TRUE(logs.contains(QStringLiteral("transcript.local_note_superseded file=m.md")));
    // Cleared so that the second call is judged alone: discarding a note that is already gone
    // raises no error and logs nothing.
    logs.clear();
    test::runSync(
        PendingNoteWriter::discardSupersededNote(saved.transcriptURL.toLocalFile(), noteFiles, defaults));
    EXPECT_TRUE(logs.lines().isEmpty());
}

} // namespace
} // namespace corvel
