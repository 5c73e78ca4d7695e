#pragma once

#include "notes/MeetingNotesStore.h"
#include "notes/PendingNoteResult.h"
#include "notes/ReusablePromptRun.h"
#include "recording/RecordingSession.h"
#include "transcription/TranscriptionOutput.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>

namespace corvel {

class AsyncClock;
class SerialWorker;
class UserDefaults;

// Keeps the provisional local note of a stopped recording until the service's note supersedes it:
// writes the live transcript beside the audio, adds the assistant runs made on the pending meeting,
// and deletes the note once the server note exists. Main thread; every file step runs on the one
// note-file worker, so a note's read-edit-write never interleaves with another's.
class PendingNoteWriter {
public:
    // Not owned: the composition root keeps `noteFiles`, `defaults` and `clock` alive longer than
    // this writer and its tasks.
    PendingNoteWriter(MeetingNotesStore store, SerialWorker& noteFiles, const UserDefaults& defaults,
                      const AsyncClock& clock);

    // Writes "<audio base name>.md" beside the session's final audio, replacing an earlier one.
    // Throws AppError::fileWriteFailed when the note cannot be written.
    QCoro::Task<PendingNoteResult>
    saveRealtimeTranscript(QString audioPath, RecordingSession session,
                           std::optional<TranscriptionOutput> output,
                           std::optional<QString> liveTranscriptionFailureMessage, QUuid meetingID);
    // Merges the runs into the note and re-reads it; on any failure the input comes back unchanged.
    QCoro::Task<PendingNoteResult> attachPromptRuns(QList<ReusablePromptRun> runs, PendingNoteResult result);
    // Deletes the note if it still exists; the outcome is only logged.
    static QCoro::Task<void> discardSupersededNote(QString notePath, SerialWorker& noteFiles,
                                                   const UserDefaults& defaults);
    // Seconds of audio in the file, 0 when they cannot be read.
    static QCoro::Task<double> audioDuration(QString audioPath, SerialWorker& noteFiles);

    // "<localised description> [<domain>:<code>]".
    static QString describeError(std::exception_ptr error, const UserDefaults& defaults);

private:
    MeetingNotesStore store_;
    SerialWorker* noteFiles_;
    const UserDefaults* defaults_;
    const AsyncClock* clock_;
};

} // namespace corvel
