/*
 * Turns what a stopped recording left behind into a Markdown note and later edits or deletes it.
 * Each operation is a coroutine that hands blocking file work to the note-file worker and does its
 * logging and value building between those waits. Saving probes the audio, fills one payload,
 * renders it and writes the text; the returned result carries the same payload and text, and
 * adding runs builds on that result. A failed save throws, while a failed append or removal is
 * only logged. All three describe errors through the same helper.
 */
#include "notes/PendingNoteWriter.h"

#include "foundation/AppError.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/SerialWorker.h"
#include "notes/AudioFileDuration.h"
#include "notes/MarkdownSink.h"
#include "notes/NoteFileError.h"
#include "notes/NoteFiles.h"
#include "transcription/GraphemeText.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <unistd.h>

namespace corvel {

namespace {

// Inclusive limit: a file of exactly 4096 bytes still counts as holding no audio, one of 4097 does
// not.
constexpr qint64 kNoAudioThresholdBytes = 4096;
const QString kPlaceholderTranscript = QStringLiteral("(No transcript returned.)");

QString fileName(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

// Swaps the extension only when the last dot lies inside the file name and is not its first
// character. "/a/b.wav" gives "/a/b.md"; "/a.b/c" gives "/a.b/c.md", since its dot belongs to the
// directory; "/a/.wav" gives "/a/.wav.md".
QString notePathFor(const QString& audioPath) {
    const qsizetype slash = audioPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = audioPath.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > slash + 1 ? audioPath.left(dot) : audioPath;
    return base + QStringLiteral(".md");
}

// A file whose metadata cannot be read counts as 0 bytes. That falls under the no-audio limit, so
// the saved note says so instead of the save failing here.
qint64 audioFileByteCount(const QString& path) {
    try {
        return NoteFiles::metadata(path).size;
    } catch (const NoteFileError&) {
        return 0;
    }
}

// Blank parts are dropped before joining, so " a ", "" and "b" give "a b". When nothing is left
// the result is nullopt rather than an empty string, which keeps "no note" distinct.
std::optional<QString> combinedNote(const QStringList& additions) {
    QStringList kept;
    for (const QString& addition : additions) {
        const QString trimmed = addition.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char(' '));
}

TranscriptRevisionMetadata makeTranscriptMetadata(const QUuid& meetingID, const QList<SpeakerTurn>& turns,
                                                  const QList<TranscriptToken>& tokens,
                                                  bool realtimeInterrupted, const QDateTime& now) {
    // Speakers are gathered from turns and tokens into one set, so a name found in both counts
    // once: turns by A and B with tokens by B and C give 3. Tokens without a speaker add nothing.
    QSet<QString> speakers;
    for (const SpeakerTurn& turn : turns)
        speakers.insert(turn.speaker);
    for (const TranscriptToken& token : tokens) {
        if (token.speaker)
            speakers.insert(*token.speaker);
    }
    TranscriptRevisionMetadata metadata;
    metadata.meetingID = meetingID;
    metadata.revision = 1;
    metadata.source = TranscriptSource::realtimeProvisional;
    metadata.createdAt = now;
    metadata.providerType = QStringLiteral("corvel");
    metadata.model = QStringLiteral("managed");
    metadata.distinctSpeakerCount = int(speakers.size());
    metadata.realtimeInterrupted = realtimeInterrupted;
    metadata.finalizationStatus = TranscriptFinalizationStatus::pending;
    return metadata;
}

QString seconds3(double value) {
    return QString::asprintf("%.3fs", value);
}

} // namespace

PendingNoteWriter::PendingNoteWriter(MeetingNotesStore store, SerialWorker& noteFiles,
                                     const UserDefaults& defaults, const AsyncClock& clock)
    : store_(std::move(store))
    , noteFiles_(&noteFiles)
    , defaults_(&defaults)
    , clock_(&clock) {}

// Rethrows the stored exception so the handlers can sort it by type, the specific ones ahead of
// std::exception because the first match wins. The pointer must not be null, and an exception that
// fits no handler passes on to the caller.
QString PendingNoteWriter::describeError(std::exception_ptr error, const UserDefaults& defaults) {
    try {
        std::rethrow_exception(error);
    } catch (const NoteFileError& fileError) {
        return fileError.localizedDescription(defaults) + QStringLiteral(" [") + NoteFileError::domain() +
               QLatin1Char(':') + QString::number(int(fileError.code())) + QLatin1Char(']');
    } catch (const AppError& appError) {
        return appError.errorDescription(defaults) + QStringLiteral(" [app:") +
               QString::number(int(appError.code())) + QLatin1Char(']');
    } catch (const std::exception& other) {
        return QString::fromLocal8Bit(other.what()) + QStringLiteral(" [system:0]");
    }
}

QCoro::Task<double> PendingNoteWriter::audioDuration(QString audioPath, SerialWorker& noteFiles) {
    auto job = [audioPath] { return AudioFileDuration::seconds(audioPath); };
    co_return co_await noteFiles.run(std::move(job));
}

// Runs in three stages: probe the audio on the worker, build the payload and its Markdown in
// memory, then write on the worker. Parameters are taken by value because the coroutine still uses
// them after it has been suspended.
QCoro::Task<PendingNoteResult> PendingNoteWriter::saveRealtimeTranscript(
    QString audioPath, RecordingSession session, std::optional<TranscriptionOutput> output,
    std::optional<QString> liveTranscriptionFailureMessage, QUuid meetingID) {
    // Everything this needs of the writer is copied before the first suspension; nothing of `this`
    // is touched after it.
    SerialWorker& noteFiles = *noteFiles_;
    const UserDefaults& defaults = *defaults_;
    const AsyncClock& clock = *clock_;
    const Logger log = AppLogger::lifecycle();

    const auto started = clock.uptime();
    // The note's name comes from the session's final audio, while the probe and the payload's
    // source link use audioPath; the two need not be the same file.
    const QString notePath = notePathFor(session.finalAudioURL);
    const QString audioName = fileName(audioPath);
    auto probe = [audioPath] {
        return std::make_pair(AudioFileDuration::seconds(audioPath), audioFileByteCount(audioPath));
    };
    const auto [duration, byteCount] = co_await noteFiles.run(std::move(probe));

    log.info(QStringLiteral("PERF pending_note.begin audio=") + audioName +
             QStringLiteral(" audio_duration=") + seconds3(duration) + QStringLiteral(" size_bytes=") +
             QString::number(byteCount));
    QStringList additions;
    if (byteCount <= kNoAudioThresholdBytes) {
        log.error(QStringLiteral("No audio data captured - only ") + QString::number(byteCount) +
                  QStringLiteral(" bytes"));
        additions.append(LocalizationSupport::localizedString(
            QStringLiteral("no_audio_captured_audio_capture"), defaults));
    }
    // The message itself reaches only the log. In the note the interruption shows as the
    // realtimeInterrupted flag of the metadata, not as part of the error note.
    if (liveTranscriptionFailureMessage)
        log.notice(QStringLiteral("Realtime transcript was incomplete: ") + *liveTranscriptionFailureMessage);

    QString transcript = kPlaceholderTranscript;
    QList<SpeakerTurn> turns;
    QList<TranscriptToken> tokens;
    // Text, turns and tokens are taken together or not at all. With a blank transcript the
    // placeholder stands alone, and turns that came with it are left out of the speaker count too.
    // A transcript that is kept is stored untrimmed.
    if (output && !output->transcript.trimmed().isEmpty()) {
        transcript = output->transcript;
        turns = output->speakerTurns;
        tokens = output->tokens;
    }
    const bool interrupted = liveTranscriptionFailureMessage.has_value();

    TranscriptPayload payload;
    payload.title = session.plannedTitle;
    payload.transcript = transcript;
    payload.speakerTurns = turns;
    payload.startedAt = session.startedAt;
    payload.duration = duration;
    payload.outputDeviceName = session.outputDevice.name;
    payload.micDeviceName = session.micDevice.name;
    payload.sourceAudioURL = QUrl::fromLocalFile(audioPath);
    payload.transcriptURL = QUrl::fromLocalFile(notePath);
    payload.errorNote = combinedNote(additions);
    payload.transcriptMetadata = makeTranscriptMetadata(meetingID, turns, tokens, interrupted, clock.now());
    const QString markdown = MarkdownSink::renderMarkdown(payload);

    // Kept as a pointer so describeError can still tell the type; the caller then gets the one
    // AppError the declaration promises, naming the note's path.
    std::exception_ptr failure;
    try {
        auto write = [notePath, markdown] { NoteFiles::writeText(notePath, markdown); };
        co_await noteFiles.run(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString description = describeError(failure, defaults);
        log.error(QStringLiteral("PERF pending_note.write_failed audio=") + audioName +
                  QStringLiteral(" error=") + description);
        throw AppError::fileWriteFailed(QUrl::fromLocalFile(notePath), description);
    }

    // Measured with uptime at both ends, so a change of the wall clock cannot distort it; now()
    // serves only for the metadata's date.
    const double elapsed = std::chrono::duration<double>(clock.uptime() - started).count();
    log.info(QStringLiteral("PERF pending_note.saved audio=") + audioName + QStringLiteral(" elapsed=") +
             seconds3(elapsed) + QStringLiteral(" transcript_chars=") +
             QString::number(grapheme::length(transcript)) + QStringLiteral(" speaker_turns=") +
             QString::number(turns.size()) + QStringLiteral(" interrupted=") +
             (interrupted ? QStringLiteral("true") : QStringLiteral("false")));

    // No summary is set, as none exists at this stage; attachPromptRuns fills it if the reread
    // note has one.
    PendingNoteResult result;
    result.title = session.plannedTitle;
    result.transcript = transcript;
    result.speakerTurns = turns;
    result.duration = duration;
    result.errorNote = payload.errorNote;
    result.transcriptURL = payload.transcriptURL;
    result.payload = payload;
    result.markdown = markdown;
    co_return result;
}

QCoro::Task<PendingNoteResult> PendingNoteWriter::attachPromptRuns(QList<ReusablePromptRun> runs,
                                                                   PendingNoteResult result) {
    if (runs.isEmpty())
        co_return result;
    SerialWorker& noteFiles = *noteFiles_;
    const UserDefaults& defaults = *defaults_;
    // The job gets its own copy of the store, so it does not reach through this writer while it
    // runs on the worker.
    const MeetingNotesStore store = store_;
    const QString notePath = result.transcriptURL.toLocalFile();

    std::optional<std::pair<MeetingNoteDetail, QString>> reloaded;
    std::exception_ptr failure;
    try {
        // Append and re-read as one job: no other note edit runs between them.
        auto job = [store, notePath, runs] {
            store.appendPromptRuns(notePath, runs);
            return std::make_pair(store.loadDetail(notePath), NoteFiles::readText(notePath));
        };
        reloaded = co_await noteFiles.run(std::move(job));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AppLogger::lifecycle().error(QStringLiteral("PERF pending_note.prompt_runs_write_failed audio=") +
                                     fileName(notePath) + QStringLiteral(" error=") +
                                     describeError(failure, defaults));
        // The caller keeps a usable result even though the runs were not confirmed in the file;
        // the log line is the only sign of the failure.
        co_return result;
    }

    // Title, summary, error note and text come from the reread file, since it may have changed
    // after the save. Transcript, turns, duration and URL stay those of the input, and the payload
    // is set to agree with the outer fields.
    const MeetingNoteDetail& detail = reloaded->first;
    PendingNoteResult updated = result;
    updated.title = detail.item.rawTitle;
    updated.summary = detail.summary;
    updated.errorNote = detail.errorNote;
    updated.markdown = reloaded->second;
    updated.payload.title = updated.title;
    updated.payload.summary = updated.summary;
    updated.payload.errorNote = updated.errorNote;
    updated.payload.transcript = result.transcript;
    updated.payload.speakerTurns = result.speakerTurns;
    updated.payload.duration = result.duration;
    updated.payload.transcriptURL = result.transcriptURL;
    // Joined in memory, earlier runs first: two runs in the input and one new one give three, in
    // that order.
    updated.payload.promptRuns = result.payload.promptRuns + runs;
    co_return updated;
}

QCoro::Task<void> PendingNoteWriter::discardSupersededNote(QString notePath, SerialWorker& noteFiles,
                                                           const UserDefaults& defaults) {
    // Nothing when the note is already gone; otherwise the errno of a failed removal.
    auto job = [notePath]() -> std::optional<int> {
        if (!NoteFiles::exists(notePath))
            return std::nullopt;
        // errno belongs to the thread that made the call, so it has to be picked up inside the
        // job; on the awaiting side it would be another thread's value. 0 stands for a successful
        // removal.
        return ::unlink(QFile::encodeName(notePath).constData()) == 0 ? 0 : errno;
    };
    const std::optional<int> outcome = co_await noteFiles.run(std::move(job));
    // An absent note is already the wanted state, so this path leaves no log line.
    if (!outcome)
        co_return;
    const Logger log = AppLogger::lifecycle();
    if (*outcome == 0) {
        log.info(QStringLiteral("transcript.local_note_superseded file=") + fileName(notePath));
        co_return;
    }
    // Wrapping the errno in a NoteFileError gives this log line the same description and code
    // layout as a failed write.
    const QString description =
        describeError(std::make_exception_ptr(NoteFileError::fromErrno(*outcome, notePath, true)), defaults);
    log.notice(QStringLiteral("transcript.local_note_supersede_failed file=") + fileName(notePath) +
               QStringLiteral(" error=") + description);
}

} // namespace corvel
