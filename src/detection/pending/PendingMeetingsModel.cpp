/*
 * Holds the list of pending meetings, the selected one and the assistant requests of each. Local
 * recordings enter through createMeeting and restorePendingMeeting; service rows enter through
 * refreshServerRecordings, which asks the two providers and hands the outcome to
 * replaceServerRecordings, where the service part of the list is rebuilt. Local meetings take
 * precedence over service rows with the same client id. Methods look a meeting up by id, do
 * nothing when it is absent, and signal after the change. Dismissed and discarded ids are
 * remembered so that later listings do not bring those rows back.
 */
#include "detection/pending/PendingMeetingsModel.h"

#include "foundation/AsyncClock.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "foundation/Text.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/ReusablePromptRunOrder.h"
#include "recording/ActiveRecordingMarker.h"
#include "recording/RecordingClientID.h"
#include "recording/RecordingSession.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace corvel {
namespace {

// Strips the folder and the last suffix only, so "a.b.wav" yields the base name "a.b".
// PendingMeeting::clientID derives its id the same way, which lets the two be compared.
QUuid clientIDOfAudioPath(const QString& path) {
    return RecordingClientID::clientID(QFileInfo(path).completeBaseName());
}

// A meeting with every field empty but its identity, start, audio and title.
PendingMeeting newMeeting(const QUuid& id, const QDateTime& startedAt, const QUrl& audioURL,
                          const QString& title, PendingMeetingState state) {
    PendingMeeting meeting;
    meeting.id = id;
    meeting.startedAt = startedAt;
    meeting.sessionAudioURL = audioURL;
    meeting.title = title;
    meeting.state = state;
    return meeting;
}

// `trimmedText` must already be trimmed, as only the stored side is trimmed here. The error note
// is not compared; callers that care must check it themselves.
bool sameContent(const std::optional<PendingMeetingTranscript>& stored, const QString& trimmedText,
                 const QList<SpeakerTurn>& speakerTurns) {
    if (!stored) {
        return false;
    }
    // Turns first: comparing equal shared lists is cheap, and a changed live transcript usually
    // differs in its turns too.
    return stored->speakerTurns == speakerTurns && QStringView(stored->transcript).trimmed() == trimmedText;
}

} // namespace

PendingMeetingsModel::PendingMeetingsModel(const AsyncClock& clock, const UserDefaults& defaults,
                                           QList<PendingMeeting> meetings,
                                           std::optional<QUuid> selectedMeetingID, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , defaults_(defaults)
    , meetings_(std::move(meetings)) {
    // The given order is not relied on. A selected id that matches no given meeting is ignored,
    // and the selection is set directly because no listener can be connected during construction.
    sortMeetings();
    if (selectedMeetingID && containsMeeting(*selectedMeetingID)) {
        selectedMeetingID_ = selectedMeetingID;
    }
}

const MediumDateTimeFormatter& PendingMeetingsModel::timeFormatter() {
    static const MediumDateTimeFormatter formatter;
    return formatter;
}

QString PendingMeetingsModel::defaultTitle(const QDateTime& startedAt) {
    return QStringLiteral("Meeting - ") + timeFormatter().string(startedAt);
}

std::optional<PendingMeeting> PendingMeetingsModel::selectedMeeting() const {
    if (!selectedMeetingID_) {
        return std::nullopt;
    }
    return meeting(*selectedMeetingID_);
}

std::optional<PendingMeeting> PendingMeetingsModel::meeting(const QUuid& id) const {
    const qsizetype index = indexOf(id);
    if (index < 0) {
        return std::nullopt;
    }
    return meetings_.at(index);
}

bool PendingMeetingsModel::containsMeeting(const QUuid& id) const {
    return indexOf(id) >= 0;
}

// Replaces whatever stands under the recording's id, be it a service row or an earlier local one,
// so the id stays unique and a repeated call does not add a second row.
QUuid PendingMeetingsModel::createMeeting(const RecordingSession& session) {
    // The row is keyed by the recording's client identifier, the key the service, the marker and the
    // recording flow all know the meeting by; a row already under that key is this recording's.
    const QUuid id = clientIDOfAudioPath(session.finalAudioURL);
    removeServiceMeetings(id);
    meetings_.removeIf([&id](const PendingMeeting& meeting) { return meeting.id == id; });
    meetings_.prepend(newMeeting(id, session.startedAt, QUrl::fromLocalFile(session.finalAudioURL),
                                 defaultTitle(session.startedAt), PendingMeetingState::recording));
    // Signalled before the selection moves, so a listener told of the new selection already knows
    // the meeting it names.
    Q_EMIT meetingsChanged();
    setSelectedMeetingID(id);
    return id;
}

std::optional<QUuid>
PendingMeetingsModel::restorePendingMeeting(const ActiveRecordingMarker& marker,
                                            const std::optional<MeetingNoteDetail>& detail) {
    // A marker that carries a note id has its finished note, so nothing is pending.
    if (marker.serverNoteID) {
        return std::nullopt;
    }
    // Must come before the containsMeeting test. A service row uses its client id as its id, so
    // when the marker's meeting id is that same client id, the service row would pass for the
    // local meeting and block the restore.
    removeServiceMeetings(clientIDOfAudioPath(marker.audioPath));
    if (containsMeeting(marker.meetingID)) {
        return std::nullopt;
    }
    QString title;
    // Title by preference: the saved note's, then the planned one, then the default made from the
    // start time.
    if (detail) {
        title = detail->item.title;
    } else if (marker.plannedTitle) {
        title = *marker.plannedTitle;
    } else {
        title = defaultTitle(marker.startedAt);
    }
    PendingMeeting meeting =
        newMeeting(marker.meetingID, marker.startedAt, QUrl::fromLocalFile(marker.audioPath), title,
                   PendingMeetingState::awaitingServerNote);
    // The wait is counted from the restore, not from the recording's start. A meeting recorded
    // yesterday therefore does not show as a long wait at once, but after another five minutes.
    meeting.awaitingServerNoteSince = clock_.now();
    if (detail) {
        meeting.transcriptContent =
            PendingMeetingTranscript{detail->transcript, detail->speakerTurns, detail->errorNote};
        // Carries on from the saved revision, so later changes count up from it: with revision 4
        // saved, the next real change gives 5. Without metadata the count starts at 0.
        meeting.transcriptVersion = detail->transcriptMetadata ? detail->transcriptMetadata->revision : 0;
        meeting.transcriptUpdatedAt = detail->item.modifiedDate;
        meeting.promptRuns = detail->promptRuns;
    }
    meetings_.append(std::move(meeting));
    sortMeetings();
    Q_EMIT meetingsChanged();
    return marker.meetingID;
}

void PendingMeetingsModel::selectMeeting(const std::optional<QUuid>& id) {
    // An id that is not in the list clears the selection instead of keeping the former one.
    setSelectedMeetingID(id && containsMeeting(*id) ? id : std::nullopt);
}

void PendingMeetingsModel::removeMeeting(const QUuid& id) {
    const qsizetype removed =
        meetings_.removeIf([&id](const PendingMeeting& meeting) { return meeting.id == id; });
    if (removed > 0) {
        Q_EMIT meetingsChanged();
    }
    // Comes after the removal has been signalled. With nothing selected the comparison is false,
    // since an empty optional equals no id.
    if (selectedMeetingID_ == id) {
        setSelectedMeetingID(std::nullopt);
    }
}

void PendingMeetingsModel::updateState(PendingMeetingState state, const QUuid& id,
                                       std::optional<QString> errorMessage,
                                       std::optional<PendingMeetingFailureRecovery> failureRecovery,
                                       bool isNoSpeech) {
    const qsizetype index = indexOf(id);
    if (index < 0) {
        return;
    }
    meetings_[index].state = state;
    // Has to follow the state assignment, because it reads the new state to decide whether to
    // start or clear the waiting time.
    markAwaitingTransition(index);
    PendingMeeting& meeting = meetings_[index];
    // The three failure fields are replaced together on each call, so details of an earlier
    // failure do not outlast a change of state.
    meeting.errorMessage = std::move(errorMessage);
    meeting.failureRecovery = failureRecovery;
    meeting.isNoSpeech = isNoSpeech;
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::storeTranscript(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                                           const std::optional<QString>& errorNote, PendingMeetingState state,
                                           const QUuid& id) {
    const qsizetype index = indexOf(id);
    if (index < 0) {
        return;
    }
    // Must run before the content is overwritten: it compares the new transcript with the stored
    // one, and afterwards the two would be equal and the version would not grow.
    updateTranscriptMetadata(transcript, speakerTurns, index);
    PendingMeeting& meeting = meetings_[index];
    meeting.transcriptContent = PendingMeetingTranscript{transcript, speakerTurns, errorNote};
    meeting.state = state;
    markAwaitingTransition(index);
    meetings_[index].failureRecovery.reset();
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::storeLiveTranscript(const QString& transcript,
                                               const QList<SpeakerTurn>& speakerTurns, const QUuid& id) {
    const qsizetype index = indexOf(id);
    if (index < 0) {
        return;
    }
    const QString trimmed = transcript.trimmed();
    // A blank live transcript is ignored rather than stored, so a momentary gap does not erase the
    // text already shown.
    if (trimmed.isEmpty()) {
        return;
    }
    const PendingMeeting& current = meetings_.at(index);
    // sameContent overlooks outer whitespace and the error note, hence the two extra tests. If "
    // hi " is stored and "hi" arrives with equal turns, the text is replaced and signalled, but
    // the version stays as it was.
    if (sameContent(current.transcriptContent, trimmed, speakerTurns) &&
        !current.transcriptContent->errorNote && current.transcriptContent->transcript == trimmed) {
        // Nothing to store: the text, the turns and the absent error note are those already held.
        return;
    }
    updateTranscriptMetadata(trimmed, speakerTurns, index);
    meetings_[index].transcriptContent = PendingMeetingTranscript{trimmed, speakerTurns, std::nullopt};
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::storeProvisionalSummary(const std::optional<QString>& summary, const QUuid& id) {
    const qsizetype index = indexOf(id);
    const std::optional<QString> trimmed = text::trimmedNonEmpty(summary);
    // A missing or blank summary leaves the earlier one in place; it cannot be used to clear it.
    if (index < 0 || !trimmed) {
        return;
    }
    meetings_[index].provisionalSummary = trimmed;
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::updateAssistantDraft(const QString& draft, const QUuid& id) {
    const qsizetype index = indexOf(id);
    if (index < 0) {
        return;
    }
    meetings_[index].assistantDraft = draft;
    Q_EMIT meetingsChanged();
}

QCoro::Task<void> PendingMeetingsModel::refreshServerRecordings(QSet<QUuid> localClientIDs) {
    // The model may be destroyed while this coroutine is suspended, so after a co_await its
    // members are reached only through `current`, which checks this pointer.
    const QPointer<PendingMeetingsModel> self(this);
    // Numbers the refreshes so that the latest wins. If refresh 5 starts while 4 is waiting, 4
    // finds the counter at 5, gets null from `current` and leaves the list alone, even if its
    // answer comes last.
    const quint64 sequence = ++refreshSequence_;
    // Copies, so the provider being called stays alive through the suspension even if the model
    // goes away or its hook is replaced.
    const SnapshotProvider snapshotProvider = recordingSnapshotProvider_;
    const NotedClientIDsProvider notedProvider = notedClientIDsProvider_;
    // The model after a suspension, when it still exists and no later refresh has started.
    const auto current = [&self, sequence]() -> PendingMeetingsModel* {
        PendingMeetingsModel* const model = self.data();
        return model != nullptr && model->refreshSequence_ == sequence ? model : nullptr;
    };

    std::optional<RecordingSnapshot> snapshot;
    if (snapshotProvider) {
        std::exception_ptr failure;
        try {
            snapshot = co_await snapshotProvider();
        } catch (...) {
            // The providers report no errors; one that throws anyway counts as having nothing.
            failure = std::current_exception();
        }
        if (failure) {
            snapshot.reset();
        }
    }
    // No snapshot means no account to show rows for. Replacing with nothing removes the service
    // meetings and clears the owner, while local meetings stay.
    if (!snapshot) {
        if (PendingMeetingsModel* const model = current()) {
            model->replaceServerRecordings({}, std::nullopt, std::nullopt, localClientIDs, {});
        }
        co_return;
    }
    // Asks only about rows that could still be shown. Ready rows and rows with a note id are
    // filtered out later in any case, so looking them up would be wasted work.
    QList<QUuid> candidates;
    for (const APIRecordingItem& row : snapshot->rows) {
        if (row.state != APIRecordingItem::State::ready && !row.noteID) {
            candidates.append(row.clientID);
        }
    }
    QSet<QUuid> noted;
    // The `current` test spares the lookup when a later refresh has already overtaken this one.
    if (!candidates.isEmpty() && notedProvider && current() != nullptr) {
        try {
            noted = co_await notedProvider(candidates);
        } catch (...) {
            // A failed lookup counts as no notes found, so the refresh still goes through with the
            // rows it has.
            noted.clear();
        }
    }
    if (PendingMeetingsModel* const model = current()) {
        model->replaceServerRecordings(snapshot->rows, snapshot->ownerID, snapshot->deviceID, localClientIDs,
                                       noted);
    }
}

void PendingMeetingsModel::replaceServerRecordings(const QList<APIRecordingItem>& rows,
                                                   const std::optional<QString>& ownerID,
                                                   const std::optional<QString>& deviceID,
                                                   const QSet<QUuid>& localClientIDs,
                                                   const QSet<QUuid>& notedClientIDs) {
    // Dismissals belong to the account they were made under. Any change of owner, signing out
    // included, forgets them; the discarded ids are kept.
    if (ownerID != recordingOwnerID_) {
        dismissedClientIDs_.clear();
    }
    recordingOwnerID_ = ownerID;
    recordingRows_ = rows;
    // Every row's id is passed on, also those of rows not shown below. The store forgets an id
    // that drops out of the listing, so a filtered set would make it forget discards the service
    // still lists.
    if (discardStore_ && ownerID) {
        QSet<QUuid> listed;
        for (const APIRecordingItem& row : rows) {
            listed.insert(row.clientID);
        }
        discardStore_->updateListing(*ownerID, listed);
    }

    // Service meetings are rebuilt from the rows each time instead of being updated in place, so a
    // row that has vanished or changed state leaves nothing stale behind.
    meetings_.removeIf([](const PendingMeeting& meeting) { return meeting.serverClientID.has_value(); });
    // What remains in the list is local. Its client ids, with those the caller passed in, keep the
    // service's row for the same recording from appearing beside it.
    QSet<QUuid> known = localClientIDs;
    for (const PendingMeeting& meeting : std::as_const(meetings_)) {
        known.insert(meeting.clientID());
    }
    const std::optional<QString> device = deviceID ? std::optional(deviceID->toLower()) : std::nullopt;
    for (const APIRecordingItem& row : rows) {
        // A row still recording under this device's id is not one running elsewhere, so it gets no
        // recordingElsewhere entry. Both ids are lower-cased first, so a difference in letter case
        // does not hide the match.
        const bool recordedHere = row.state == APIRecordingItem::State::recording && row.sourceClientID &&
                                  device && row.sourceClientID->toLower() == *device;
        if (known.contains(row.clientID) || dismissedClientIDs_.contains(row.clientID) ||
            discardedClientIDs_.contains(row.clientID) || row.dismissed ||
            row.state == APIRecordingItem::State::ready || row.noteID ||
            notedClientIDs.contains(row.clientID) || recordedHere || isSettledWithoutNote(row)) {
            continue;
        }
        meetings_.append(meetingFromRow(row));
    }
    sortMeetings();
    Q_EMIT meetingsChanged();
    // Checked only after the rebuild. A service meeting gets the same id each time, so a selected
    // one that is still listed stays selected although its object was replaced.
    if (selectedMeetingID_ && !containsMeeting(*selectedMeetingID_)) {
        setSelectedMeetingID(std::nullopt);
    }
}

void PendingMeetingsModel::dismissRecording(const QUuid& clientID) {
    // Remembered before the service is told, so a refresh that finishes in between does not bring
    // the row back.
    dismissedClientIDs_.insert(clientID);
    if (removeServiceMeetings(clientID)) {
        Q_EMIT meetingsChanged();
    }
    // Without a hook the recording is hidden here only. With one, the task also gets the owner of
    // the last listing, since the signed-in account may differ by the time it runs.
    if (!recordingDismissal_) {
        return;
    }
    // The task holds its own copies of the hook and its arguments, never the model.
    dismissals_.start(clientID,
                      [dismissal = recordingDismissal_, clientID,
                       owner = recordingOwnerID_](CancellationToken token) -> QCoro::Task<void> {
                          co_await dismissal(clientID, owner, token);
                      });
}

void PendingMeetingsModel::discardRecording(const QUuid& clientID, const std::optional<QString>& ownerID) {
    // Kept out of every later listing of the run; the service is not asked to forget it, since a
    // recording thrown away on this machine asks the service nothing.
    discardedClientIDs_.insert(clientID);
    // Without a store or an owner the id is held in memory only and lasts as long as this model.
    if (discardStore_ && ownerID) {
        discardStore_->add(*ownerID, clientID);
    }
    if (removeServiceMeetings(clientID)) {
        Q_EMIT meetingsChanged();
    }
}

void PendingMeetingsModel::keepDiscardsIn(UserDefaults& defaults) {
    discardStore_.emplace(defaults);
    // Joined with the ids already held, so recordings discarded before this call stay hidden as
    // well.
    discardedClientIDs_.unite(discardStore_->clientIDs());
}

bool PendingMeetingsModel::isAutoRecoveryPending(const QUuid& clientID) const {
    // Searches the rows of the last refresh as received, so it also answers for a recording whose
    // row was filtered out of the list. An unknown id gives false.
    const auto it =
        std::find_if(recordingRows_.cbegin(), recordingRows_.cend(),
                     [&clientID](const APIRecordingItem& row) { return row.clientID == clientID; });
    return it != recordingRows_.cend() && it->isAutoRecoveryPending();
}

// All three conditions are needed. A recording without speech whose audio is still available is
// not settled, and appears as a failed meeting marked isNoSpeech.
bool PendingMeetingsModel::isSettledWithoutNote(const APIRecordingItem& row) {
    return row.state == APIRecordingItem::State::failed &&
           row.error == APIRecordingFinalizationStatus::Failure::noSpeech && !row.audioAvailable;
}

PendingMeeting PendingMeetingsModel::meetingFromRow(const APIRecordingItem& row) const {
    const std::optional<QString> title = text::trimmedNonEmpty(row.title);
    // The default covers rows that are neither recording nor failed. Ready rows do not get this
    // far, as replaceServerRecordings skips them.
    PendingMeetingState state = PendingMeetingState::awaitingServerNote;
    if (row.state == APIRecordingItem::State::recording) {
        state = PendingMeetingState::recordingElsewhere;
    } else if (row.state == APIRecordingItem::State::failed) {
        state = row.isAutoRecoveryPending() ? PendingMeetingState::recovering : PendingMeetingState::failed;
    }
    PendingMeeting meeting =
        newMeeting(row.clientID, row.startedAt, PendingMeeting::placeholderAudioURL(row.clientID),
                   title.value_or(defaultTitle(row.startedAt)), state);
    // A recovering row gets no error text, since its repair may still succeed. A failed one offers
    // only dismissal.
    if (state == PendingMeetingState::failed) {
        meeting.errorMessage =
            APIRecordingFinalizationStatus::failureMessage(row.error, std::nullopt, defaults_);
        meeting.failureRecovery = PendingMeetingFailureRecovery::dismiss;
        meeting.isNoSpeech = row.error == APIRecordingFinalizationStatus::Failure::noSpeech;
    }
    meeting.serverClientID = row.clientID;
    return meeting;
}

std::optional<QUuid> PendingMeetingsModel::startPromptRun(
    const QString& promptTitle, const QString& prompt, bool isQuestion, NuvraLatencyPolicy latencyPolicy,
    const std::optional<AssistantSkillColor>& skillColor, qint64 contextVersion,
    const QDateTime& contextUpdatedAt, const QDateTime& submittedAt, const QUuid& meetingID) {
    const qsizetype index = indexOf(meetingID);
    if (index < 0) {
        return std::nullopt;
    }
    PendingMeeting& meeting = meetings_[index];
    std::optional<quint64> reusedSequence;
    // Searches from the newest request back for the same title and prompt. A match that still
    // blocks ends the call without a new request; any other match is removed and replaced by the
    // new one.
    for (qsizetype i = meeting.nuvraRequests.size() - 1; i >= 0; --i) {
        const PendingNuvraRequest& earlier = meeting.nuvraRequests.at(i);
        if (earlier.promptTitle != promptTitle || earlier.prompt != prompt) {
            continue;
        }
        if (earlier.phase.blocksDuplicateSubmission(clock_.now())) {
            return std::nullopt;
        }
        // Read before the removal, which invalidates `earlier`. Reusing the number lets a repeated
        // prompt keep its place in the submission order.
        reusedSequence = earlier.submissionSequence;
        meeting.nuvraRequests.removeAt(i);
        // Signalled here already, because the limit check below can still end the call after the
        // old request is gone.
        Q_EMIT meetingsChanged();
        break;
    }
    // Counted per meeting and after the removal above, so the replaced request takes up no place.
    const auto active =
        std::count_if(meeting.nuvraRequests.cbegin(), meeting.nuvraRequests.cend(),
                      [](const PendingNuvraRequest& request) { return request.phase.isActive(); });
    if (active >= kMaximumActiveRequests) {
        return std::nullopt;
    }
    quint64 sequence = 0;
    if (reusedSequence) {
        sequence = *reusedSequence;
    } else {
        // The next number is one above the largest among open requests and stored runs. With
        // requests 3 and 5 and runs 4 and none, it is 6; for a meeting with neither, it is 1.
        quint64 largest = 0;
        for (const PendingNuvraRequest& request : std::as_const(meeting.nuvraRequests)) {
            largest = std::max(largest, request.submissionSequence);
        }
        for (const ReusablePromptRun& run : std::as_const(meeting.promptRuns)) {
            largest = std::max(largest, run.submissionSequence.value_or(0));
        }
        sequence = largest + 1;
    }
    const PendingNuvraRequest request = PendingNuvraRequest::submitted(
        promptTitle, prompt, isQuestion, latencyPolicy, skillColor, submittedAt, sequence, contextVersion,
        contextUpdatedAt, PendingNuvraPhase::buildingContext());
    meeting.promptErrorMessage.reset();
    meeting.nuvraRequests.append(request);
    Q_EMIT meetingsChanged();
    return request.id;
}

void PendingMeetingsModel::updatePromptPhase(const PendingNuvraPhase& phase, const QUuid& requestID,
                                             const QUuid& meetingID) {
    const qsizetype index = indexOf(meetingID);
    // Looks for the request only if the meeting exists, so one test on `request` covers both being
    // absent.
    const qsizetype request = index < 0 ? -1 : requestIndex(meetings_.at(index), requestID);
    if (request < 0) {
        return;
    }
    meetings_[index].nuvraRequests[request].phase = phase;
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::appendPromptResponse(const QString& text, const QUuid& requestID,
                                                const QUuid& meetingID) {
    const qsizetype index = indexOf(meetingID);
    const qsizetype request = index < 0 ? -1 : requestIndex(meetings_.at(index), requestID);
    // An empty piece is ignored altogether, so it does not move the request to the streaming phase
    // before any text has come.
    if (text.isEmpty() || request < 0) {
        return;
    }
    PendingNuvraRequest& target = meetings_[index].nuvraRequests[request];
    target.partialResponse += text;
    target.phase = PendingNuvraPhase::streaming();
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::storePromptRun(const ReusablePromptRun& run, const std::optional<QUuid>& requestID,
                                          const QUuid& meetingID) {
    const qsizetype index = indexOf(meetingID);
    if (index < 0) {
        return;
    }
    if (requestID && requestIndex(meetings_.at(index), *requestID) < 0) {
        // The request was replaced or removed meanwhile: its answer is not kept.
        return;
    }
    PendingMeeting& meeting = meetings_[index];
    // The finished run takes the request's place, so the two never show side by side. A run stored
    // without a request id skips the check above and is added in any case.
    if (requestID) {
        meeting.nuvraRequests.removeIf(
            [&requestID](const PendingNuvraRequest& r) { return r.id == *requestID; });
    }
    meeting.promptRuns = ReusablePromptRunOrder::sorted(meeting.promptRuns + QList<ReusablePromptRun>{run});
    meeting.promptErrorMessage.reset();
    // The draft and the old error are cleared only once an answer is stored; a failed run leaves
    // the draft for another try.
    meeting.assistantDraft.clear();
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::failPromptRun(const QString& message, const std::optional<QUuid>& requestID,
                                         const QUuid& meetingID) {
    const qsizetype index = indexOf(meetingID);
    if (index < 0) {
        return;
    }
    PendingMeeting& meeting = meetings_[index];
    // Set on the meeting even when the request is no longer there, so the failure is still shown.
    meeting.promptErrorMessage = message;
    if (requestID) {
        if (const qsizetype request = requestIndex(meeting, *requestID); request >= 0) {
            meeting.nuvraRequests[request].phase = PendingNuvraPhase::failed(message);
        }
    }
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::rateLimitPromptRun(const QString& message, std::optional<double> retryAfter,
                                              const QUuid& requestID, const QUuid& meetingID) {
    const qsizetype index = indexOf(meetingID);
    const qsizetype request = index < 0 ? -1 : requestIndex(meetings_.at(index), requestID);
    if (request < 0) {
        return;
    }
    // An absent delay takes the default, and one below the minimum is raised to it, so a zero or
    // negative value cannot end the wait at once.
    const double delay = std::max(retryAfter.value_or(kDefaultRateLimitSeconds), kMinimumRateLimitSeconds);
    PendingMeeting& meeting = meetings_[index];
    meeting.promptErrorMessage = message;
    // Multiplied before the cast to keep fractions: a delay of 2.5 seconds becomes 2500
    // milliseconds, where casting first would give 2000. The phase holds a point in time, not a
    // span.
    meeting.nuvraRequests[request].phase =
        PendingNuvraPhase::rateLimited(message, clock_.now().addMSecs(static_cast<qint64>(delay * 1000)));
    Q_EMIT meetingsChanged();
}

void PendingMeetingsModel::cancelPromptRun(const std::optional<QUuid>& requestID, const QUuid& meetingID) {
    const qsizetype index = indexOf(meetingID);
    if (index < 0) {
        return;
    }
    PendingMeeting& meeting = meetings_[index];
    meeting.promptErrorMessage.reset();
    if (requestID) {
        if (const qsizetype request = requestIndex(meeting, *requestID); request >= 0) {
            // The request stays in the list as cancelled, so its sequence number still counts and
            // startPromptRun can find it when the same prompt is sent again.
            meeting.nuvraRequests[request].phase = PendingNuvraPhase::cancelled();
        }
    }
    Q_EMIT meetingsChanged();
}

QList<ReusablePromptRun> PendingMeetingsModel::promptRuns(const QUuid& meetingID) const {
    const qsizetype index = indexOf(meetingID);
    // An unknown meeting and one without runs both give an empty list.
    return index < 0 ? QList<ReusablePromptRun>() : meetings_.at(index).promptRuns;
}

std::optional<PendingNuvraRequest> PendingMeetingsModel::nuvraRequest(const QUuid& requestID,
                                                                      const QUuid& meetingID) const {
    const qsizetype index = indexOf(meetingID);
    const qsizetype request = index < 0 ? -1 : requestIndex(meetings_.at(index), requestID);
    if (request < 0) {
        return std::nullopt;
    }
    return meetings_.at(index).nuvraRequests.at(request);
}

// Returns a position valid only until the list is next sorted, added to or removed from; -1 means
// absent.
qsizetype PendingMeetingsModel::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < meetings_.size(); ++i) {
        if (meetings_.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

qsizetype PendingMeetingsModel::requestIndex(const PendingMeeting& meeting, const QUuid& requestID) {
    for (qsizetype i = 0; i < meeting.nuvraRequests.size(); ++i) {
        if (meeting.nuvraRequests.at(i).id == requestID) {
            return i;
        }
    }
    return -1;
}

void PendingMeetingsModel::setSelectedMeetingID(const std::optional<QUuid>& id) {
    // Signals real changes only, so callers may set the selection without comparing first.
    if (selectedMeetingID_ == id) {
        return;
    }
    selectedMeetingID_ = id;
    Q_EMIT selectedMeetingIDChanged();
}

void PendingMeetingsModel::sortMeetings() {
    // Later starts first; `std::stable_sort` is sound here: "later than" is a strict weak order.
    std::stable_sort(
        meetings_.begin(), meetings_.end(),
        [](const PendingMeeting& a, const PendingMeeting& b) { return a.startedAt > b.startedAt; });
}

// Matches on serverClientID, so a local meeting with the same client id is untouched. It does not
// signal; the caller must do so if true comes back.
bool PendingMeetingsModel::removeServiceMeetings(const QUuid& clientID) {
    const qsizetype removed = meetings_.removeIf([&clientID](const PendingMeeting& meeting) {
        return meeting.serverClientID && *meeting.serverClientID == clientID;
    });
    return removed > 0;
}

void PendingMeetingsModel::markAwaitingTransition(qsizetype index) {
    PendingMeeting& meeting = meetings_[index];
    if (meeting.state == PendingMeetingState::awaitingServerNote) {
        // Keeps the first time while the state lasts. If the wait begins at 10:00 and the state is
        // set again at 10:03, the start stays 10:00 and the wait is long from 10:05. Leaving the
        // state clears it, so a later wait starts afresh.
        if (!meeting.awaitingServerNoteSince) {
            meeting.awaitingServerNoteSince = clock_.now();
        }
    } else {
        meeting.awaitingServerNoteSince.reset();
    }
}

void PendingMeetingsModel::updateTranscriptMetadata(const QString& transcript,
                                                    const QList<SpeakerTurn>& speakerTurns, qsizetype index) {
    // Text that differs only in outer whitespace is no change, so neither the version nor the
    // update time moves.
    if (sameContent(meetings_.at(index).transcriptContent, transcript.trimmed(), speakerTurns)) {
        return;
    }
    PendingMeeting& meeting = meetings_[index];
    ++meeting.transcriptVersion;
    meeting.transcriptUpdatedAt = clock_.now();
}

} // namespace corvel
