/*
 * Drives the pending meetings model directly, without service hooks, through creation, restoring
 * after a recording, selection, state changes and transcript updates. Each test builds its own
 * model and reads the result back from its list. Time stands still until a test advances the
 * clock, so a stamp tells which call set it. Creating or restoring a local meeting removes the
 * service's meeting for the same recording, which is matched by client identifier.
 */
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNoteDetail.h"
#include "recording/ActiveRecordingMarker.h"
#include "recording/RecordingSession.h"
#include "support/ManualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using corvel::ActiveRecordingMarker;
using corvel::PendingMeeting;
using corvel::PendingMeetingFailureRecovery;
using corvel::PendingMeetingsModel;
using corvel::PendingMeetingState;
using corvel::RecordingSession;
using corvel::SpeakerTurn;

namespace {

QDateTime at(int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, 16), QTime(hour, minute), Qt::UTC);
}

// The identifier is random and unrelated to the audio file name, and no service identifier is set,
// so the meeting counts as a local one.
PendingMeeting meetingAt(const QDateTime& startedAt, const QString& title) {
    PendingMeeting meeting;
    meeting.id = QUuid::createUuid();
    meeting.startedAt = startedAt;
    meeting.title = title;
    meeting.sessionAudioURL = QUrl::fromLocalFile(QStringLiteral("/rec/") + title + QStringLiteral(".wav"));
    return meeting;
}

// The client identifier serves as both the meeting's own identifier and its service identifier, so
// a local meeting of the same recording can be matched to it.
PendingMeeting serviceMeeting(const QUuid& clientID, const QDateTime& startedAt) {
    PendingMeeting meeting;
    meeting.id = clientID;
    meeting.startedAt = startedAt;
    meeting.sessionAudioURL = PendingMeeting::placeholderAudioURL(clientID);
    meeting.title = QStringLiteral("From the service");
    meeting.state = PendingMeetingState::awaitingServerNote;
    meeting.serverClientID = clientID;
    return meeting;
}

QStringList titles(const PendingMeetingsModel& model) {
    QStringList result;
    for (const PendingMeeting& meeting : model.meetings()) {
        result.append(meeting.title);
    }
    return result;
}

class PendingMeetingsModelTest : public ::testing::Test {
protected:
    // Noon is later than every start time used below, so a stamp taken from the clock cannot be
    // mistaken for a meeting's start.
    corvel::ManualClock clock_{at(12)};
    corvel::UserDefaults defaults_;
};

TEST_F(PendingMeetingsModelTest, ConstructionSortsNewestFirstKeepingTiesAndDropsAnUnlistedSelection) {
    const PendingMeeting a = meetingAt(at(10), QStringLiteral("A"));
    const PendingMeeting later = meetingAt(at(11), QStringLiteral("Later"));
    const PendingMeeting b = meetingAt(at(10), QStringLiteral("B"));
    // A and B both start at 10:00 and are passed in that order around Later, so the expected
    // Later, A, B needs a sort that keeps ties in place. The selection names no listed meeting and
    // is dropped.
    PendingMeetingsModel model(clock_, defaults_, {a, later, b}, QUuid::createUuid());
    EXPECT_EQ(titles(model),
              (QStringList{QStringLiteral("Later"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(model.selectedMeetingID(), std::nullopt);

    PendingMeetingsModel selected(clock_, defaults_, {a, b}, b.id);
    EXPECT_EQ(selected.selectedMeetingID(), b.id);
    EXPECT_EQ(selected.selectedMeeting(), b);
}

TEST_F(PendingMeetingsModelTest, CreatedMeetingReplacesTheServiceMeetingOfItsRecordingAndIsSelected) {
    const QUuid clientID = QUuid::createUuid();
    // The file is named after the client identifier, which is how the session comes to match the
    // service meeting built from the same one.
    const QString audio =
        QStringLiteral("/rec/") + clientID.toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
    PendingMeetingsModel model(clock_, defaults_,
                               {serviceMeeting(clientID, at(9)), meetingAt(at(11), "Other")});
    const RecordingSession session =
        RecordingSession::make(at(11, 30), audio, corvel::AudioQuality::compact, std::nullopt, {});

    const QUuid id = model.createMeeting(session);

    // Keyed by the recording's client identifier, as the service's rows and the marker are.
    EXPECT_EQ(id, clientID);
    // The service meeting from 9:00 is gone and Other remains, so with the created one there are
    // two.
    ASSERT_EQ(model.meetings().size(), 2);
    const PendingMeeting& created = model.meetings().front();
    EXPECT_EQ(created.id, id);
    EXPECT_EQ(model.selectedMeetingID(), id);
    EXPECT_EQ(created.state, PendingMeetingState::recording);
    // The session has no planned title here, so the title is made from its start time, 11:30.
    EXPECT_EQ(created.title,
              QStringLiteral("Meeting - ") + PendingMeetingsModel::timeFormatter().string(at(11, 30)));
    EXPECT_EQ(created.sessionAudioURL, QUrl::fromLocalFile(audio));
    EXPECT_EQ(created.clientID(), clientID);
    EXPECT_EQ(created.transcriptVersion, 0);
    EXPECT_FALSE(created.serverClientID.has_value());

    // A row already listed under that identifier is replaced, not doubled.
    model.selectMeeting(std::nullopt);
    // This raises the transcript version to 1. Finding 0 after the second creation shows that the
    // old row was replaced rather than kept.
    model.storeLiveTranscript(QStringLiteral("earlier words"), {}, id);
    EXPECT_EQ(model.createMeeting(session), id);
    ASSERT_EQ(model.meetings().size(), 2);
    EXPECT_EQ(model.meetings().front().id, id);
    EXPECT_EQ(model.meetings().front().transcriptVersion, 0);
    EXPECT_EQ(model.selectedMeetingID(), id);
}

TEST_F(PendingMeetingsModelTest, CreatedMeetingGoesFirstWithoutSorting) {
    PendingMeetingsModel model(clock_, defaults_, {meetingAt(at(11), QStringLiteral("Later"))});
    // It starts at 10:00, before Later at 11:00. Sorting would put it second, yet a created
    // meeting goes to the front, so Later ends up at index 1.
    model.createMeeting(RecordingSession::make(at(10), QStringLiteral("/rec/early.wav"),
                                               corvel::AudioQuality::compact, std::nullopt, {}));
    EXPECT_EQ(model.meetings().at(1).title, QStringLiteral("Later"));
}

TEST_F(PendingMeetingsModelTest, RestoreRebuildsAWaitingMeetingFromTheMarkerAndTheSavedNote) {
    const QUuid meetingID = QUuid::createUuid();
    ActiveRecordingMarker marker;
    marker.meetingID = meetingID;
    marker.audioPath =
        QStringLiteral("/rec/") + meetingID.toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
    marker.startedAt = at(9);
    PendingMeetingsModel model(clock_, defaults_,
                               {serviceMeeting(meetingID, at(9)), meetingAt(at(8), "Old")});
    const QSignalSpy selection(&model, &PendingMeetingsModel::selectedMeetingIDChanged);

    // Without a detail or planned title: the default title, version 0, waiting since now.
    ASSERT_EQ(model.restorePendingMeeting(marker, std::nullopt), meetingID);
    const PendingMeeting restored = *model.meeting(meetingID);
    // Two titles in all: the restored meeting has taken the place of the service meeting with the
    // same identifier.
    EXPECT_EQ(titles(model), (QStringList{PendingMeetingsModel::defaultTitle(at(9)), QStringLiteral("Old")}));
    EXPECT_EQ(restored.state, PendingMeetingState::awaitingServerNote);
    // The wait counts from the moment of restoring, 12:00, and not from the start of the recording
    // at 9:00.
    EXPECT_EQ(restored.awaitingServerNoteSince, clock_.now());
    EXPECT_EQ(restored.transcriptVersion, 0);
    EXPECT_FALSE(restored.serverClientID.has_value());
    // Restoring leaves the selection alone, unlike creating a meeting, which selects it.
    EXPECT_EQ(selection.count(), 0);

    // Listed already: nothing, but a service meeting of the same recording still leaves.
    model.replaceServerRecordings({}, std::nullopt, std::nullopt, {}, {});
    // The list starts with a local and a service meeting under one identifier. The restore adds
    // nothing because the local one exists, but it still removes the other.
    PendingMeetingsModel again(clock_, defaults_,
                               {*model.meeting(meetingID), serviceMeeting(meetingID, at(9))});
    EXPECT_EQ(again.restorePendingMeeting(marker, std::nullopt), std::nullopt);
    EXPECT_EQ(again.meetings().size(), 1);

    // A marker that names its server note changes nothing.
    marker.serverNoteID = QStringLiteral("note-1");
    // Here the service meeting stays, in contrast to the case above: with a server note named in
    // the marker, the restore stops before touching the list.
    PendingMeetingsModel settled(clock_, defaults_, {serviceMeeting(meetingID, at(9))});
    EXPECT_EQ(settled.restorePendingMeeting(marker, std::nullopt), std::nullopt);
    EXPECT_EQ(settled.meetings().size(), 1);
}

TEST_F(PendingMeetingsModelTest, RestoreTakesTitleTranscriptAndRunsFromTheSavedNote) {
    ActiveRecordingMarker marker;
    marker.meetingID = QUuid::createUuid();
    marker.audioPath = QStringLiteral("/rec/take.wav");
    marker.startedAt = at(9);
    marker.plannedTitle = QStringLiteral("Planned");
    PendingMeetingsModel model(clock_, defaults_);
    // With no saved note, the planned title is used ahead of the default one.
    ASSERT_TRUE(model.restorePendingMeeting(marker, std::nullopt));
    EXPECT_EQ(model.meetings().front().title, QStringLiteral("Planned"));

    corvel::MeetingNoteDetail detail;
    detail.item.title = QStringLiteral("Saved title");
    detail.item.modifiedDate = at(10);
    detail.transcript = QStringLiteral("hello");
    detail.speakerTurns = {SpeakerTurn{QStringLiteral("A"), QStringLiteral("hello"), 0.0, 1.0}};
    detail.errorNote = QStringLiteral("gap");
    detail.transcriptMetadata = corvel::TranscriptRevisionMetadata{};
    // A revision other than 0 or 1 shows that the version is taken from the saved note and not
    // counted anew.
    detail.transcriptMetadata->revision = 4;
    detail.promptRuns = {corvel::ReusablePromptRun{}};
    // A fresh identifier is needed because the first one is already listed, and restoring it again
    // would return nullopt.
    marker.meetingID = QUuid::createUuid();
    ASSERT_TRUE(model.restorePendingMeeting(marker, detail));
    const PendingMeeting restored = *model.meeting(marker.meetingID);
    // The saved title wins over the planned title, which is still set in the marker.
    EXPECT_EQ(restored.title, QStringLiteral("Saved title"));
    EXPECT_EQ(restored.transcriptContent,
              (corvel::PendingMeetingTranscript{detail.transcript, detail.speakerTurns, detail.errorNote}));
    EXPECT_EQ(restored.transcriptVersion, 4);
    // The time comes from the note's modification at 10:00, not from the clock, which stands at
    // 12:00.
    EXPECT_EQ(restored.transcriptUpdatedAt, at(10));
    EXPECT_EQ(restored.promptRuns, detail.promptRuns);
}

TEST_F(PendingMeetingsModelTest, SelectionFollowsSelectAndRemove) {
    const PendingMeeting a = meetingAt(at(10), QStringLiteral("A"));
    const PendingMeeting b = meetingAt(at(11), QStringLiteral("B"));
    PendingMeetingsModel model(clock_, defaults_, {a, b}, a.id);

    model.removeMeeting(b.id);
    EXPECT_EQ(model.selectedMeetingID(), a.id);
    // Selecting an identifier that is not listed clears the selection instead of keeping the
    // previous one.
    model.selectMeeting(QUuid::createUuid());
    EXPECT_EQ(model.selectedMeetingID(), std::nullopt);
    model.selectMeeting(a.id);
    EXPECT_EQ(model.selectedMeetingID(), a.id);
    model.removeMeeting(a.id);
    EXPECT_EQ(model.selectedMeetingID(), std::nullopt);
    EXPECT_TRUE(model.meetings().isEmpty());
}

TEST_F(PendingMeetingsModelTest, AwaitingSinceKeepsTheFirstEntryAndClearsOnLeaving) {
    const PendingMeeting a = meetingAt(at(10), QStringLiteral("A"));
    PendingMeetingsModel model(clock_, defaults_, {a});
    model.updateState(PendingMeetingState::awaitingServerNote, a.id);
    const QDateTime first = clock_.now();
    // A minute passes before the same state is set again. If the repeat restarted the wait, the
    // start would move to 12:01 and the long-wait hint would be put off with every update.
    clock_.advance(60);
    model.updateState(PendingMeetingState::awaitingServerNote, a.id);
    EXPECT_EQ(model.meeting(a.id)->awaitingServerNoteSince, first);

    // The last argument marks the failure as one without speech. Leaving the waiting state also
    // clears the start of the wait.
    model.updateState(PendingMeetingState::failed, a.id, QStringLiteral("Broken"),
                      PendingMeetingFailureRecovery::dismiss, true);
    PendingMeeting failed = *model.meeting(a.id);
    EXPECT_EQ(failed.awaitingServerNoteSince, std::nullopt);
    EXPECT_EQ(failed.errorMessage, QStringLiteral("Broken"));
    EXPECT_EQ(failed.failureRecovery, PendingMeetingFailureRecovery::dismiss);
    EXPECT_TRUE(failed.isNoSpeech);

    // Stored transcript with a state: failure recovery cleared, a new wait begins.
    clock_.advance(60);
    // The meeting re-enters the waiting state from failed, so the wait starts at the current time.
    // The recovery is cleared, but the error message stays until `updateState` is called without
    // one.
    model.storeTranscript(QStringLiteral("  text "), {}, std::nullopt,
                          PendingMeetingState::awaitingServerNote, a.id);
    const PendingMeeting waiting = *model.meeting(a.id);
    EXPECT_EQ(waiting.awaitingServerNoteSince, clock_.now());
    EXPECT_EQ(waiting.failureRecovery, std::nullopt);
    EXPECT_EQ(waiting.errorMessage, QStringLiteral("Broken"));
    EXPECT_EQ(waiting.transcriptContent->transcript, QStringLiteral("  text "));

    // Absent failure fields clear them.
    model.updateState(PendingMeetingState::recovering, a.id);
    EXPECT_EQ(model.meeting(a.id)->errorMessage, std::nullopt);
    EXPECT_FALSE(model.meeting(a.id)->isNoSpeech);
}

TEST_F(PendingMeetingsModelTest, TranscriptVersionGrowsOnlyWhenTextOrTurnsReallyChange) {
    const PendingMeeting a = meetingAt(at(10), QStringLiteral("A"));
    PendingMeetingsModel model(clock_, defaults_, {a});
    const QList<SpeakerTurn> turns{SpeakerTurn{QStringLiteral("A"), QStringLiteral("hello there"), 0.0, 1.5}};

    // The live text is trimmed before it is stored, and this first content takes the version from
    // 0 to 1.
    model.storeLiveTranscript(QStringLiteral("  hello there \n"), turns, a.id);
    EXPECT_EQ(model.meeting(a.id)->transcriptVersion, 1);
    EXPECT_EQ(model.meeting(a.id)->transcriptContent->transcript, QStringLiteral("hello there"));
    const QDateTime firstUpdate = clock_.now();

    // The clock moves so that an unwanted update would show as a new time. The text equals the
    // stored, trimmed one and the turns are the same, so neither version nor time may change.
    clock_.advance(1);
    model.storeLiveTranscript(QStringLiteral("hello there"), turns, a.id);
    EXPECT_EQ(model.meeting(a.id)->transcriptVersion, 1);
    EXPECT_EQ(model.meeting(a.id)->transcriptUpdatedAt, firstUpdate);

    // A live text of whitespace only is ignored as a whole. Its empty list of turns does not count
    // as a change, and the earlier text is kept.
    model.storeLiveTranscript(QStringLiteral(" \n\t "), {}, a.id);
    EXPECT_EQ(model.meeting(a.id)->transcriptVersion, 1);
    EXPECT_EQ(model.meeting(a.id)->transcriptUpdatedAt, firstUpdate);
    EXPECT_EQ(model.meeting(a.id)->transcriptContent->transcript, QStringLiteral("hello there"));

    QList<SpeakerTurn> moved = turns;
    // Only the end of the turn moves, from 1.5 to 1.6, while the text stays the same. That alone
    // is a change and takes the version to 2.
    moved[0].endTime = 1.6;
    model.storeLiveTranscript(QStringLiteral("hello there"), moved, a.id);
    EXPECT_EQ(model.meeting(a.id)->transcriptVersion, 2);
    EXPECT_EQ(model.meeting(a.id)->transcriptUpdatedAt, clock_.now());

    // The saved transcript compares trimmed but is stored as given, even empty.
    model.storeTranscript(QStringLiteral("hello there  "), moved, std::nullopt,
                          PendingMeetingState::awaitingServerNote, a.id);
    // The two trailing spaces are not a change, so the version stays at 2.
    EXPECT_EQ(model.meeting(a.id)->transcriptVersion, 2);
    model.storeTranscript(QString(), {}, QStringLiteral("nothing heard"),
                          PendingMeetingState::awaitingServerNote, a.id);
    // Unlike the live case, an empty saved transcript replaces the text and turns, which counts as
    // a change from 2 to 3.
    EXPECT_EQ(model.meeting(a.id)->transcriptVersion, 3);
    EXPECT_EQ(model.meeting(a.id)->transcriptContent,
              (corvel::PendingMeetingTranscript{QString(), {}, QStringLiteral("nothing heard")}));
}

TEST_F(PendingMeetingsModelTest, SummaryAndDraftKeepTheirRules) {
    const PendingMeeting a = meetingAt(at(10), QStringLiteral("A"));
    PendingMeetingsModel model(clock_, defaults_, {a});
    // The summary is stored trimmed. The blank and the absent one that follow are ignored, so
    // neither can wipe out the first.
    model.storeProvisionalSummary(QStringLiteral("  Decided to ship.\n"), a.id);
    model.storeProvisionalSummary(QStringLiteral("   "), a.id);
    model.storeProvisionalSummary(std::nullopt, a.id);
    EXPECT_EQ(model.meeting(a.id)->provisionalSummary, QStringLiteral("Decided to ship."));
    // The draft is kept exactly as given, with its outer spaces, unlike the summary.
    model.updateAssistantDraft(QStringLiteral(" draft "), a.id);
    EXPECT_EQ(model.meeting(a.id)->assistantDraft, QStringLiteral(" draft "));
}

TEST_F(PendingMeetingsModelTest, OperationsOnAnUnlistedMeetingChangeNothing) {
    const PendingMeeting a = meetingAt(at(10), QStringLiteral("A"));
    PendingMeetingsModel model(clock_, defaults_, {a}, a.id);
    // The spy counts change signals, so a call that left the list equal but still announced a
    // change would fail as well.
    const QSignalSpy changes(&model, &PendingMeetingsModel::meetingsChanged);
    const QUuid other = QUuid::createUuid();
    // Each operation gets an identifier that is not in the list and has to return without adding a
    // meeting or touching the selected one.
    model.updateState(PendingMeetingState::failed, other);
    model.storeTranscript(QStringLiteral("x"), {}, std::nullopt, PendingMeetingState::failed, other);
    model.storeLiveTranscript(QStringLiteral("x"), {}, other);
    model.storeProvisionalSummary(QStringLiteral("x"), other);
    model.updateAssistantDraft(QStringLiteral("x"), other);
    model.removeMeeting(other);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.meetings(), (QList<PendingMeeting>{a}));
    EXPECT_EQ(model.selectedMeetingID(), a.id);
}

} // namespace
