/*
 * Drives the finalizer through the ways a recording can end and checks what is left: the pending
 * meeting, the marker, the WAV and the requests the service received. The finalizer is installed
 * before any recording is made. `makeRecording` then points `audioPath_`, `clientText_` and
 * `wavBytes_` at the newest recording, so its statuses and notes have to be scripted before the
 * next one exists. Watches run on a manual clock that `advanceUntil` moves on. The service's
 * answer alone is not enough to give up a recording: it has to fit the local file or the marker.
 */
#include "FinalizationFixture.h"

#include "finalization/LocalAudioRelease.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <vector>

namespace corvel {
namespace {

using test::readFile;
using test::upper;

using FinalizationOutcomeTest = test::FinalizationFixture;

// Every way a recording can end other than the two proven releases keeps its WAV byte for byte.
struct KeepCase {
    const char* name;
    // Sets the statuses and whatever else the case needs, and starts the work.
    std::function<void(const QUuid&)> start;
    // The outcome has been reached.
    std::function<bool(const QUuid&)> reached;
};

TEST_F(FinalizationOutcomeTest, EveryOutcomeButAProvenReleaseKeepsTheRecordingByteForByte) {
    // `state` is compared with the meeting's error message, not its state; an empty one accepts
    // whatever message the failure has, which is how the cases here use it.
    const auto failedWith = [this](const QString& state) {
        return [this, state](const QUuid& id) {
            const std::optional<PendingMeeting> m = pending_.meeting(id);
            return m && m->state == PendingMeetingState::failed &&
                   (state.isEmpty() || m->errorMessage == state);
        };
    };
    // The marker outlives the settled meeting when a release is not proven, so its `serverNoteID`
    // is where the outcome can be read.
    const auto noteNamed = [this](const QString& note) {
        return [this, note](const QUuid& id) {
            const std::optional<ActiveRecordingMarker> m = marker(id);
            return m && m->serverNoteID == note;
        };
    };
    // `finalizer_` and `audioPath_` are read through `this` when the watch starts, not when the
    // table is built. The table can therefore come before `makeFinalizer`, and each case watches
    // its own file.
    const auto watch = [this](const QUuid& id) { finalizer_->watchForServerNote(id, audioPath_, false); };
    const std::vector<KeepCase> cases{
        {"failed, truncated",
         [this, watch](const QUuid& id) {
             scriptStatuses({with(status(QStringLiteral("failed")),
                                  {{QStringLiteral("error"), QStringLiteral("realtime_final_truncated")},
                                   {QStringLiteral("audio_available"), true}})});
             watch(id);
         },
         failedWith(QString())},
        {"no speech, not proven for the audio here",
         [this, watch](const QUuid& id) {
             // The recording holds 2400 samples of two bytes, 4800 bytes of PCM. Silence in the 10
             // bytes the service accepted says nothing about the other 4790.
             scriptStatuses({with(status(QStringLiteral("failed")),
                                  {{QStringLiteral("error"), QStringLiteral("realtime_final_no_speech")},
                                   {QStringLiteral("accepted_bytes"), 10}})});
             watch(id);
         },
         failedWith(QString())},
        {"quota cut with a repair offered",
         [this, watch](const QUuid& id) {
             // The offer alone must not lead to a completed upload, which the check after the loop
             // confirms; the meeting just fails.
             scriptStatuses({with(status(QStringLiteral("failed")),
                                  {{QStringLiteral("ended_reason"), QStringLiteral("quota_exceeded")},
                                   {QStringLiteral("repair_available"), true}})});
             watch(id);
         },
         failedWith(QString())},
        {"note ready, stored one byte short",
         [this, watch](const QUuid& id) {
             // 4799 is one less than 4800, so the WAV must stay although the coverage says full
             // and the note is ready.
             scriptStatuses({with(fullyStored(QStringLiteral("ready"), 4799),
                                  {{QStringLiteral("note_id"), QStringLiteral("n-short")}})});
             addServiceNote(QStringLiteral("n-short"));
             watch(id);
         },
         noteNamed(QStringLiteral("n-short"))},
        {"note ready, stored as a container",
         [this, watch](const QUuid& id) {
             // `1 << 30` is 1073741824 bytes, far above 4800, but the size of a container cannot
             // be set against a count of PCM bytes, so it proves nothing.
             scriptStatuses({with(fullyStored(QStringLiteral("ready"), 1 << 30),
                                  {{QStringLiteral("note_id"), QStringLiteral("n-box")},
                                   {QStringLiteral("stored_bytes_format"), QStringLiteral("container")}})});
             addServiceNote(QStringLiteral("n-box"));
             watch(id);
         },
         noteNamed(QStringLiteral("n-box"))},
        {"note ready while the service repairs",
         [this, watch](const QUuid& id) {
             // The size is exact here, 4800 of 4800; what stands against a release is the repair
             // still running at the service.
             scriptStatuses({with(fullyStored(QStringLiteral("ready"), 4800),
                                  {{QStringLiteral("note_id"), QStringLiteral("n-rep")},
                                   {QStringLiteral("repairing"), true},
                                   {QStringLiteral("job_id"), QStringLiteral("their-job")}})});
             addServiceNote(QStringLiteral("n-rep"));
             watch(id);
         },
         noteNamed(QStringLiteral("n-rep"))},
        {"still processing with fewer bytes stored",
         [this, watch](const QUuid& id) {
             // 4798 bytes are one sample short. Processing is no end state, so this case counts as
             // reached after two workspace synchronisations.
             scriptStatuses({fullyStored(QStringLiteral("processing"), 4798)});
             watch(id);
         },
         [this](const QUuid&) { return refreshes_ >= 2; }},
        {"completed without a note",
         [this, watch](const QUuid& id) {
             // There is no `note_id`: the pending meeting goes away, but a finished state without
             // a note is no reason to drop the audio.
             scriptStatuses({status(QStringLiteral("ready"))});
             watch(id);
         },
         [this](const QUuid& id) { return !pending_.containsMeeting(id); }},
        {"repair claim refused for good",
         [this](const QUuid& id) {
             scriptStatuses(
                 {with(status(QStringLiteral("processing")), {{QStringLiteral("repair_available"), true}})});
             // The service offers the repair and then answers the claim with 403, so the meeting
             // has to end as failed.
             service_->scriptFault("POST", QStringLiteral("/v1/recordings"),
                                   standin::StandInFault::error(403, QStringLiteral("forbidden"),
                                                                QStringLiteral("Not for this plan"), false));
             finalizer_->startRecordingRepair(id);
         },
         failedWith(QString())},
        {"three uploads already made",
         [this](const QUuid& id) {
             // The marker already carries three attempts, so the repair has to end as failed even
             // though the service offers one.
             rewriteMarker(id, [](ActiveRecordingMarker& m) { m.repairAttempts = 3; });
             scriptStatuses(
                 {with(status(QStringLiteral("processing")), {{QStringLiteral("repair_available"), true}})});
             finalizer_->startRecordingRepair(id);
         },
         failedWith(QString())},
    };
    makeFinalizer();
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid meetingID = makeRecording(2400, owner());
        // Counted afresh, otherwise synchronisations of earlier cases could satisfy `refreshes_ >=
        // 2` at once.
        refreshes_ = 0;
        c.start(meetingID);
        // The 300 seconds are time on the manual clock: `advanceUntil` jumps from one wake-up to
        // the next instead of waiting.
        EXPECT_TRUE(advanceUntil([&] { return c.reached(meetingID); }, 300));
        EXPECT_TRUE(QFile::exists(audioPath_));
        EXPECT_EQ(readFile(audioPath_), wavBytes_);
        // Ends the case's watch so that it does not run on into the next one; the WAV has been
        // compared by then.
        finalizer_->dismissPendingRecording(meetingID);
        // Otherwise the 403 scripted for one case could also meet the repair claim of the next.
        service_->clearFaults();
    }
    EXPECT_EQ(service_->requestsTo("POST", QStringLiteral("/v1/recordings/.*/complete")).size(), 0);
}

TEST_F(FinalizationOutcomeTest, NoSpeechIsTrustedOnlyWhenProvenForTheAudioKeptHere) {
    makeFinalizer();
    // The base answer names no job and has `audio_available` false; the parts below add only the
    // fields that make their difference.
    const QJsonObject noSpeech =
        with(status(QStringLiteral("failed")),
             {{QStringLiteral("error"), QStringLiteral("realtime_final_no_speech")}});

    // Unverified: the service accepted fewer bytes than the file holds.
    const QUuid unverified = makeRecording(2400, owner());
    finalizer_->applyNoSpeechOutcome(APIRecordingFinalizationStatus::fromJson(noSpeech), unverified);
    EXPECT_EQ(pending_.meeting(unverified)->state, PendingMeetingState::failed);
    EXPECT_FALSE(pending_.meeting(unverified)->isNoSpeech);
    EXPECT_EQ(pending_.meeting(unverified)->failureRecovery, PendingMeetingFailureRecovery::dismiss);
    EXPECT_TRUE(marker(unverified));

    // Proven by the job of our own upload: kept as silent, with its dismiss action.
    const QUuid matched = makeRecording(2400, owner());
    // The answer carries no byte count, so the proof is the job: marker and answer both name
    // `job-9`.
    rewriteMarker(matched, [](ActiveRecordingMarker& m) { m.repairJobID = QStringLiteral("job-9"); });
    finalizer_->applyNoSpeechOutcome(APIRecordingFinalizationStatus::fromJson(
                                         with(noSpeech, {{QStringLiteral("job_id"), QStringLiteral("job-9")},
                                                         {QStringLiteral("audio_available"), true}})),
                                     matched);
    EXPECT_TRUE(pending_.meeting(matched)->isNoSpeech);
    EXPECT_TRUE(marker(matched));

    // Proven, and the service keeps no audio: dismissed once at the service, with a notice.
    const QUuid silent = makeRecording(2400, owner());
    const QString silentClient = clientText_;
    rewriteMarker(silent, [](ActiveRecordingMarker& m) { m.repairJobID = QStringLiteral("job-7"); });
    service_->data().recordingStatuses.insert(silentClient, noSpeech);
    test::LogCapture log;
    // Apart from the job's name this differs from the part above only in `audio_available`, which
    // stays false; that turns a kept silent meeting into a dismissed one.
    finalizer_->applyNoSpeechOutcome(APIRecordingFinalizationStatus::fromJson(with(
                                         noSpeech, {{QStringLiteral("job_id"), QStringLiteral("job-7")}})),
                                     silent);
    EXPECT_FALSE(pending_.containsMeeting(silent));
    EXPECT_FALSE(marker(silent));
    EXPECT_TRUE(QFile::exists(audioPath_)); // dismissal leaves the files
    ASSERT_TRUE(viewModel().transientNotice());
    EXPECT_TRUE(log.contains(QStringLiteral("recording.settled_without_note reason=no_speech meeting_id=") +
                             upper(silent)));
    // The dismissal at the service is a coroutine, so the DELETE may arrive after
    // `applyNoSpeechOutcome` has returned.
    ASSERT_TRUE(test::spinUntil([&] {
        return service_->requestsTo("DELETE", QStringLiteral("/v1/recordings/") + silentClient).size() == 1;
    }));

    // A recording whose folder cannot be seen: unproven, nothing dismissed at the service.
    const QUuid unseen = makeRecording(2400, owner());
    rewriteMarker(unseen, [this](ActiveRecordingMarker& m) {
        m.audioPath = folder_.path() + QStringLiteral("/Unmounted/Disk/") + QFileInfo(m.audioPath).fileName();
    });
    finalizer_->applyNoSpeechOutcome(APIRecordingFinalizationStatus::fromJson(noSpeech), unseen);
    EXPECT_TRUE(pending_.containsMeeting(unseen));
    EXPECT_FALSE(pending_.meeting(unseen)->isNoSpeech);
    EXPECT_TRUE(marker(unseen));
    // Gives a wrongly sent DELETE the chance to go out before the count; the one request allowed
    // is that of the silent recording.
    pump();
    EXPECT_EQ(service_->requestsTo("DELETE", QStringLiteral("/v1/recordings/.*")).size(), 1);
}

TEST_F(FinalizationOutcomeTest, ResolvingDeclinesForOthersAndKeepsWhatItCannotProve) {
    makeFinalizer();
    const QUuid meetingID = makeRecording(2400, owner());
    // Ready, full coverage and all 4800 bytes stored: this answer fits the file, so the refusals
    // below come from the marker and not from the status.
    scriptStatuses({with(fullyStored(QStringLiteral("ready"), 4800),
                         {{QStringLiteral("note_id"), QStringLiteral("n-1")}})});

    // An upload still owed, another account, the meeting being recorded: nothing changes.
    rewriteMarker(meetingID,
                  [](ActiveRecordingMarker& m) { m.repairUploadIntent = RecordingUploadIntent::repair; });
    EXPECT_FALSE(test::runSync(
        finalizer_->resolveServerNote(QStringLiteral("n-1"), meetingID, audioPath_, true, false)));
    // The intent is cleared first, which leaves the other owner as the only ground for refusing.
    rewriteMarker(meetingID, [](ActiveRecordingMarker& m) {
        m.repairUploadIntent.reset();
        m.ownerID = QStringLiteral("someone-else");
    });
    EXPECT_FALSE(test::runSync(
        finalizer_->resolveServerNote(QStringLiteral("n-1"), meetingID, audioPath_, true, false)));
    EXPECT_EQ(readFile(audioPath_), wavBytes_);
    EXPECT_TRUE(pending_.containsMeeting(meetingID));
    // A fresh id has neither a pending meeting nor a marker, so there is nothing to settle.
    EXPECT_FALSE(test::runSync(
        finalizer_->resolveServerNote(QStringLiteral("n-1"), QUuid::createUuid(), audioPath_, true, false)));

    // A recording in a folder that cannot be seen: settled on its note, marker kept and naming it.
    rewriteMarker(meetingID, [this](ActiveRecordingMarker& m) {
        // With the right owner back, the path is the one remaining obstacle.
        m.ownerID = owner();
        m.audioPath = folder_.path() + QStringLiteral("/Unmounted/") + QFileInfo(m.audioPath).fileName();
    });
    const QString unseen = marker(meetingID)->audioPath;
    // The result is true although the WAV cannot be compared: the note settles the meeting, and
    // the kept marker still records which note the audio belongs to.
    EXPECT_TRUE(
        test::runSync(finalizer_->resolveServerNote(QStringLiteral("n-1"), meetingID, unseen, false, false)));
    ASSERT_TRUE(marker(meetingID));
    EXPECT_EQ(marker(meetingID)->serverNoteID, QStringLiteral("n-1"));
    EXPECT_FALSE(pending_.containsMeeting(meetingID));
}

TEST_F(FinalizationOutcomeTest, ReconciliationTakesOnlyTheSignedInAccountsMarkersAndEachOnce) {
    makeFinalizer();
    const QUuid mine = makeRecording(2400, owner());
    const QUuid theirs = makeRecording(2400, QStringLiteral("user-elsewhere"));
    const QUuid owed = makeRecording(2400, owner());
    // This one already names its note but still owes an upload, so it needs a watch and no pending
    // meeting.
    rewriteMarker(owed, [](ActiveRecordingMarker& m) {
        m.serverNoteID = QStringLiteral("n-owed");
        m.repairUploadIntent = RecordingUploadIntent::repair;
    });
    // As after a restart: no pending meetings, only markers.
    for (const QUuid& id : {mine, theirs, owed}) {
        // Only the model forgets the meeting; the marker stays, and reconciliation works from the
        // markers.
        pending_.removeMeeting(id);
    }
    test::LogCapture log;
    test::runSync(finalizer_->reconcilePendingRecordings());
    // The second pass must add nothing: the count stays at 2, for `mine` and `owed`, and there is
    // one restored line.
    test::runSync(finalizer_->reconcilePendingRecordings());

    EXPECT_TRUE(pending_.containsMeeting(mine));
    EXPECT_FALSE(pending_.containsMeeting(theirs));
    EXPECT_FALSE(pending_.containsMeeting(owed)); // it names its note already
    EXPECT_TRUE(finalizer_->isWatching(mine));
    EXPECT_TRUE(finalizer_->isWatching(owed));
    EXPECT_FALSE(finalizer_->isWatching(theirs));
    EXPECT_EQ(status_.activeTranscriptionCount(), 2);
    EXPECT_EQ(log.matching(QStringLiteral("recording.pending_restored")),
              QStringList{QStringLiteral("recording.pending_restored meeting_id=") + upper(mine) +
                          QStringLiteral(" has_transcript=false")});
    EXPECT_TRUE(log.matching(QStringLiteral("recording.note_found_at_launch")).isEmpty());
    EXPECT_EQ(marker(owed)->repairUploadIntent, RecordingUploadIntent::repair);
    EXPECT_EQ(marker(theirs)->ownerID, QStringLiteral("user-elsewhere"));
}

TEST_F(FinalizationOutcomeTest, AWatchOutlastsACacheThatCannotBeReadForAWhile) {
    makeFinalizer();
    const QUuid meetingID = makeRecording(2400, owner());
    scriptStatuses({status(QStringLiteral("processing"))});
    addServiceNote(QStringLiteral("n-late"));
    // Synchronisations still succeed and can bring the note in; only the look-up in the cache
    // throws.
    cacheUnreadable_ = true;
    test::LogCapture log;
    finalizer_->watchForServerNote(meetingID, audioPath_, false);
    // Reset once the watch has started, so two further synchronisations are needed, which shows
    // that it keeps refreshing while the look-ups fail.
    refreshes_ = 0;
    ASSERT_TRUE(advanceUntil([&] { return refreshes_ >= 2; }, 60));
    EXPECT_TRUE(finalizer_->isWatching(meetingID));
    EXPECT_EQ(status_.activeTranscriptionCount(), 1);

    cacheUnreadable_ = false;
    ASSERT_TRUE(advanceUntil([&] { return !pending_.containsMeeting(meetingID); }, 120));
    EXPECT_TRUE(log.contains(QStringLiteral("recording.server_note_settled meeting_id=") + upper(meetingID) +
                             QStringLiteral(" note_id=n-late")));
    EXPECT_EQ(marker(meetingID)->serverNoteID, QStringLiteral("n-late"));
    // The scripted status reports no stored audio, so the note settles the meeting without
    // releasing the WAV.
    EXPECT_EQ(readFile(audioPath_), wavBytes_);
    EXPECT_EQ(status_.activeTranscriptionCount(), 0);
}

TEST_F(FinalizationOutcomeTest, DismissalClearsEveryTableAndTheCountNeverGoesBelowZero) {
    makeFinalizer();
    const QUuid meetingID = makeRecording(2400, owner());
    finalizer_->watchForServerNote(meetingID, audioPath_, false);
    // A second watch for the same meeting must not be counted again, or one dismissal would leave
    // the count at 1.
    finalizer_->watchForServerNote(meetingID, audioPath_, false);
    EXPECT_EQ(status_.activeTranscriptionCount(), 1);
    test::LogCapture log;
    finalizer_->dismissPendingRecording(meetingID);
    // Nothing is left to clear by now: the call still logs its line, but the count stays at 0
    // instead of dropping to -1.
    finalizer_->dismissPendingRecording(meetingID);
    EXPECT_EQ(status_.activeTranscriptionCount(), 0);
    EXPECT_EQ(status_.backgroundProcessingPhase(), std::nullopt);
    EXPECT_FALSE(marker(meetingID));
    EXPECT_TRUE(QFile::exists(audioPath_));
    EXPECT_EQ(log.matching(QStringLiteral("recording.pending_dismissed")).size(), 2);
    ASSERT_TRUE(test::spinUntil([&] {
        return service_->requestsTo("DELETE", QStringLiteral("/v1/recordings/") + clientText_).size() == 1;
    }));
}

} // namespace
} // namespace corvel
