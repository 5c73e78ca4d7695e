/*
 * Answers questions and prompts asked on a meeting that has no server note yet, working from the
 * transcript gathered so far. A request is admitted synchronously: the pending-meetings model
 * opens a run and returns its ID, the inputs are copied, and a task keyed by that ID starts. The
 * task builds a context snapshot, streams the reply and passes the events back to the model under
 * the same ID. A completed answer goes to the model while it still holds the meeting, and to the
 * saved local note when one is registered. Cancelling needs both halves, the task and the model's
 * run.
 */
#include "finalization/RecordingFinalizer.h"

#include "api/APIError.h"
#include "assistant/NuvraContextRepository.h"
#include "assistant/NuvraEventStream.h"
#include "assistant/NuvraRequest.h"
#include "assistant/NuvraServiceError.h"
#include "assistant/NuvraStreaming.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/SerialWorker.h"
#include "notes/MeetingNotesStore.h"
#include "prompts/NuvraConversationHistory.h"
#include "recording/RecordingClientID.h"

#include <QFileInfo>

namespace corvel {

namespace {

constexpr int kRecentTurnCharacters = 16000;
constexpr int kMemoryCharacters = 4000;

} // namespace

// What a request's task needs of its meeting, copied when the request is admitted.
struct RecordingFinalizer::PendingNuvraInput {
    QUuid requestID;
    QUuid meetingID;
    // Gives the member a starting value only; runPendingNuvra overwrites it before the task can
    // see the struct.
    NuvraRequestKind kind = NuvraRequestKind::question(QString());
    NuvraContextProfile contextProfile = NuvraContextProfile::standard;
    NuvraResponseBudget responseBudget = NuvraResponseBudget::standard;
    NuvraLatencyPolicy latencyPolicy = NuvraLatencyPolicy::Contextual;
    QString transcript;
    QList<SpeakerTurn> speakerTurns;
    qint64 transcriptVersion = 0;
    // When the transcript last changed, or the submission time if the meeting has no such time.
    QDateTime contextTime;
    QDateTime submittedAt;
    // Assigned by the model at admission and copied onto the stored run.
    quint64 submissionSequence = 0;
    bool isMeetingActive = false;
    QUuid clientID;
    NuvraConversationContext conversation;
};

void RecordingFinalizer::runPendingMeetingQuestion(const QString& question, const QUuid& meetingID) {
    const QString trimmed = question.trimmed();
    // A blank question returns before the draft is cleared, so "  " changes nothing, while " Who
    // decides? " clears the draft and is sent as "Who decides?".
    if (trimmed.isEmpty()) {
        return;
    }
    pendingMeetings_.updateAssistantDraft(QString(), meetingID);
    runPendingNuvra(NuvraRequestKind::question(trimmed), NuvraContextProfile::standard,
                    NuvraResponseBudget::standard, NuvraLatencyPolicy::Contextual, std::nullopt, meetingID);
}

void RecordingFinalizer::runPendingNuvra(const NuvraRequestKind& kind, NuvraContextProfile contextProfile,
                                         NuvraResponseBudget responseBudget, NuvraLatencyPolicy latencyPolicy,
                                         const std::optional<AssistantSkillColor>& skillColor,
                                         const QUuid& meetingID) {
    // An unknown meeting is ignored without a message. The two refusals further down are reported
    // with no request ID, because no run exists at that point.
    const std::optional<PendingMeeting> meeting = pendingMeetings_.meeting(meetingID);
    if (!meeting) {
        return;
    }
    // Missing content and content of pure whitespace both become an empty string here. The check
    // that follows is also what makes it valid to dereference transcriptContent when the speaker
    // turns are copied.
    const QString transcript =
        meeting->transcriptContent ? meeting->transcriptContent->transcript.trimmed() : QString();
    if (transcript.isEmpty()) {
        pendingMeetings_.failPromptRun(localized(QStringLiteral("reusable_prompt_transcript_not_ready")),
                                       std::nullopt, meetingID);
        return;
    }
    const QDateTime submittedAt = clock_.now();
    const QDateTime contextTime = meeting->transcriptUpdatedAt.value_or(submittedAt);
    // The model decides whether another run fits. An empty result is reported to the user as the
    // capacity limit.
    const std::optional<QUuid> requestID = pendingMeetings_.startPromptRun(
        kind.promptTitle(defaults_), kind.text(), kind.kind() == NuvraRequestKind::Case::question,
        latencyPolicy, skillColor, meeting->transcriptVersion, contextTime, submittedAt, meetingID);
    if (!requestID) {
        pendingMeetings_.failPromptRun(localized(QStringLiteral("nuvra_request_capacity_reached")),
                                       std::nullopt, meetingID);
        return;
    }
    // Read back for the submission sequence, which startPromptRun does not return.
    const std::optional<PendingNuvraRequest> request = pendingMeetings_.nuvraRequest(*requestID, meetingID);
    if (!request) {
        return;
    }
    auto input = std::make_shared<PendingNuvraInput>();
    input->requestID = *requestID;
    input->meetingID = meetingID;
    input->kind = kind;
    input->contextProfile = contextProfile;
    input->responseBudget = responseBudget;
    input->latencyPolicy = latencyPolicy;
    input->transcript = transcript;
    input->speakerTurns = meeting->transcriptContent->speakerTurns;
    input->transcriptVersion = meeting->transcriptVersion;
    input->contextTime = contextTime;
    input->submittedAt = submittedAt;
    input->submissionSequence = request->submissionSequence;
    // Fixed at admission: a request sent during recording still counts as sent in an active
    // meeting if the recording stops while the answer is under way.
    input->isMeetingActive = meeting->state == PendingMeetingState::recording;
    // The ID comes from the audio file's name without its folder and last suffix: "/audio/a.b.wav"
    // gives "a.b".
    input->clientID =
        RecordingClientID::clientID(QFileInfo(meeting->sessionAudioURL.path()).completeBaseName());
    // Built from the meeting as it was read before startPromptRun, so this request's own run is
    // not part of its history.
    input->conversation =
        NuvraConversationHistory::snapshot(meeting->promptRuns, kRecentTurnCharacters, kMemoryCharacters)
            .context;

    const QPointer self(this);
    // The task shares ownership of the input, which therefore outlives this call, but holds the
    // finalizer only weakly.
    pendingNuvraTasks_.start(*requestID,
                             [self, input = std::shared_ptr<const PendingNuvraInput>(input)](
                                 CancellationToken token) -> QCoro::Task<void> {
                                 if (RecordingFinalizer* const finalizer = self.get()) {
                                     co_await finalizer->runPendingNuvraRequest(input, token);
                                 }
                             });
}

QCoro::Task<void> RecordingFinalizer::runPendingNuvraRequest(std::shared_ptr<const PendingNuvraInput> input,
                                                             CancellationToken token) {
    const QPointer self(this);
    // Both objects outlive the finalizer by the rule on Dependencies, so these references stay
    // usable after a wait, when members may no longer be.
    const AsyncClock& clock = clock_;
    const UserDefaults& defaults = defaults_;
    const QUuid requestID = input->requestID;
    const QUuid meetingID = input->meetingID;
    const NuvraRequestKind kind = input->kind;
    std::exception_ptr failure;
    try {
        const QDateTime contextStartedAt = clock.now();
        NuvraContextSnapshot snapshot;
        if (contextRepository_ != nullptr) {
            snapshot = co_await contextRepository_->context(
                meetingID, kind.text(), input->contextProfile, input->transcript, input->speakerTurns,
                input->transcriptVersion, input->contextTime, token);
        } else {
            // Without a repository the full transcript serves as the context, under the version
            // and time copied at admission.
            snapshot = NuvraContextSnapshot{input->transcript, input->transcriptVersion, input->contextTime,
                                            input->transcript.size()};
        }
        // Checked after the wait and before any member is used again. A cancellation lands in the
        // catch-all below, where the token check keeps it from being reported.
        token.throwIfCancelled();
        if (!self) {
            co_return;
        }
        NuvraRequest request;
        request.id = requestID;
        request.kind = kind;
        request.context = snapshot;
        request.conversationContext = input->conversation;
        request.awaitsServerNote = true;
        request.clientID = input->clientID;
        request.responseBudget = input->responseBudget;
        request.latencyPolicy = input->latencyPolicy;
        request.isMeetingActive = input->isMeetingActive;
        request.timing = NuvraRequestTiming{input->submittedAt, contextStartedAt, clock.now()};
        // Thrown rather than returned, so the run ends with a visible error through the common
        // failure path instead of staying open.
        if (nuvraService_ == nullptr) {
            throw NuvraServiceError::invalidEndpoint();
        }
        const std::unique_ptr<NuvraEventStream> stream = nuvraService_->stream(request);
        while (true) {
            const std::optional<NuvraStreamEvent> event = co_await stream->next();
            if (!event) {
                break;
            }
            // Repeated for each event, since the request can be cancelled or the finalizer
            // destroyed while the stream waits.
            token.throwIfCancelled();
            if (!self) {
                co_return;
            }
            switch (event->kind()) {
            case NuvraStreamEvent::Kind::queued:
                pendingMeetings_.updatePromptPhase(PendingNuvraPhase::queued(), requestID, meetingID);
                break;
            case NuvraStreamEvent::Kind::connecting:
                pendingMeetings_.updatePromptPhase(PendingNuvraPhase::connecting(), requestID, meetingID);
                break;
            case NuvraStreamEvent::Kind::retrying:
                pendingMeetings_.updatePromptPhase(PendingNuvraPhase::retrying(event->delay()), requestID,
                                                   meetingID);
                break;
            case NuvraStreamEvent::Kind::delta:
                pendingMeetings_.appendPromptResponse(event->text(), requestID, meetingID);
                break;
            case NuvraStreamEvent::Kind::completed: {
                // The stored answer is this event's own text, not the deltas joined together. An
                // answer of pure whitespace is treated as an invalid response and fails the run.
                const QString answer = event->text().trimmed();
                if (answer.isEmpty()) {
                    throw NuvraServiceError::invalidResponse();
                }
                ReusablePromptRun run;
                run.id = QUuid::createUuid();
                run.kind = kind.kind() == NuvraRequestKind::Case::question ? NuvraRunKind::Question
                                                                           : NuvraRunKind::ReusablePrompt;
                run.promptTitle = kind.promptTitle(defaults);
                run.prompt = kind.text();
                run.result = answer;
                // The time of asking, not of answering: a question sent at 10:00 and answered at
                // 10:02 is stored with 10:00.
                run.createdAt = input->submittedAt;
                run.submissionSequence = input->submissionSequence;
                // Taken from the snapshot rather than the input, so the run names the transcript
                // version its context reports.
                run.contextVersion = snapshot.transcriptVersion;
                run.contextUpdatedAt = snapshot.transcriptUpdatedAt;
                // The meeting may have left the model while the answer streamed; the local note
                // below can still receive the answer.
                if (pendingMeetings_.containsMeeting(meetingID)) {
                    pendingMeetings_.storePromptRun(run, requestID, meetingID);
                }
                // Looked up on completion, not at admission, so a note registered during streaming
                // gets the answer too.
                if (const auto note = pendingPromptTranscriptPaths_.constFind(meetingID);
                    note != pendingPromptTranscriptPaths_.constEnd()) {
                    // The closure carries its own path, run and store, so the worker touches
                    // nothing of this object and no hash iterator is needed across the wait.
                    auto appending = [store = MeetingNotesStore(defaults), path = note.value(), run]() {
                        store.appendPromptRuns(path, {run});
                    };
                    std::optional<QString> saveFailure;
                    try {
                        co_await noteFiles_.run(std::move(appending));
                    } catch (const std::exception& error) {
                        // A failed save is logged and goes no further: the request is not marked
                        // as failed, because the answer itself arrived.
                        saveFailure = QString::fromUtf8(error.what());
                    }
                    if (saveFailure) {
                        AppLogger::lifecycle().error(QStringLiteral("Nuvra response save failed: ") +
                                                     *saveFailure);
                    }
                    if (!self) {
                        co_return;
                    }
                }
                // Leaves the switch only. The loop keeps reading until the stream returns an empty
                // event.
                break;
            }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // An error that arrives after cancellation is dropped, so it cannot overwrite the state that
    // cancelPendingNuvraRequest gave the run.
    if (failure && !token.isCancelled()) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
        } catch (const NuvraServiceError& error) {
            // Kept apart from other service errors because the model also receives the time to
            // wait before a retry.
            if (error.kind() == NuvraServiceError::Case::rateLimited) {
                pendingMeetings_.rateLimitPromptRun(localized(QStringLiteral("nuvra_rate_limited")),
                                                    error.retryAfter(), requestID, meetingID);
            } else {
                pendingMeetings_.failPromptRun(error.errorDescription(defaults), requestID, meetingID);
            }
        } catch (const APIError& error) {
            pendingMeetings_.failPromptRun(error.errorDescription(defaults), requestID, meetingID);
        } catch (const std::exception& error) {
            pendingMeetings_.failPromptRun(QString::fromUtf8(error.what()), requestID, meetingID);
        }
    }
    // Reached after success, failure and cancellation alike, provided this object still exists.
    refreshEntitlementInBackground();
}

void RecordingFinalizer::cancelPendingNuvraRequest(const QUuid& requestID, const QUuid& meetingID) {
    // The token is cancelled first, which silences any later error from the task; the model's run
    // is then closed here, as the task will not report it.
    pendingNuvraTasks_.cancel(requestID);
    pendingMeetings_.cancelPromptRun(requestID, meetingID);
}

} // namespace corvel
