// Assistant requests on the open note, and the global search index, of MeetingNotesViewModel.
#include "meetingnotes/MeetingNotesViewModel.h"

#include "api/APIError.h"
#include "assistant/NuvraContextBuilder.h"
#include "assistant/SummaryEvidenceLink.h"
#include "foundation/AppTelemetry.h"
#include "foundation/AsyncClock.h"
#include "foundation/AsyncResult.h"
#include "foundation/DescribedError.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/SerialWorker.h"
#include "foundation/Text.h"
#include "meetingnotes/MeetingNotesGlobalSearchIndex.h"
#include "meetingnotes/NotePaths.h"
#include "meetingnotes/PoolWork.h"
#include "meetingnotes/WorkspaceNoteMapping.h"
#include "prompts/NuvraConversationHistory.h"

#include <algorithm>

namespace corvel {

namespace {

// Counted over requests whose phase is active, so with five running a sixth is refused, while
// failed or cancelled rows left in the list take no place.
constexpr int kMaxActiveRequests = 5;
// Used when a rate-limited error carries no wait of its own; the minimum below then applies to
// whichever value was chosen.
constexpr double kDefaultRateLimitWaitSeconds = 5;
constexpr double kMinimumRateLimitWaitSeconds = 1;
constexpr int kHistoryCharacters = 16000;
constexpr int kHistoryMemoryCharacters = 4000;

// One turn of the main event loop, so an admitted request is shown before any work.
QCoro::Task<void> yieldOnce() {
    AsyncResult<void> turn;
    turn.setValue();
    co_await turn;
}

// The narrower scope gets the smaller pair of limits. Questions do not come through here:
// submitAssistantQuestion builds with its own pair, 18000 and 9000, which lies between these two.
NuvraContextBuilder contextBuilder(NuvraContextScope scope) {
    return scope == NuvraContextScope::CurrentTopic ? NuvraContextBuilder{12000, 7000}
                                                    : NuvraContextBuilder{24000, 12000};
}

} // namespace

// Everything a request task needs, copied at submission. The task runs across several suspensions
// during which the selected note can change or the model can go away, so it works from this copy,
// and noteURL lets the save step notice that another note has been opened.
struct MeetingNotesViewModel::NuvraJob {
    QUuid requestID;
    bool isQuestion = false;
    QString runTitle; // the prompt's title; a question's is read when the answer arrives
    QString prompt;   // as sent
    QString context;
    QUrl noteURL;
    // Ids of the chat turns that existed at submission. answerIsShown uses them to tell a new
    // answer from an older exchange with the same words.
    QStringList priorChatIDs;
    QDateTime submittedAt;
    quint64 sequence = 0;
    // May be empty only when no injected answerer or runner will be used. The two submitting
    // methods enforce this, and askForAnswer relies on it when it dereferences the value.
    std::optional<SummaryProviderConfig> providerConfig;
    // The note as it was asked about: its turns and length check the answer's evidence links.
    QList<SpeakerTurn> speakerTurns;
    std::optional<double> duration;
    // The earlier exchanges, for an injected question answerer only.
    NuvraConversationContext history;
};

// ---- submission --------------------------------------------------------------------------------

std::optional<QString> MeetingNotesViewModel::usableTranscript() {
    // Needs an open note: selectedDetail_ is dereferenced without a check, so callers test it
    // first. An empty result means the error message is already set and the caller can simply
    // return.
    const std::optional<QString> transcript = text::trimmedNonEmpty(QStringView(selectedDetail_->transcript));
    // A note loaded before a switch of language carries the placeholder of that language.
    if (!transcript || LocalizationSupport::isLocalizedStringOfKey(
                           *transcript, QStringLiteral("meeting_notes_transcript_unavailable"))) {
        setReusablePromptErrorMessage(localized("meeting_notes_transcript_unavailable"));
        return std::nullopt;
    }
    return transcript;
}

// Checks come first, then admission by startNuvraRequest, then the job is filled and started.
// Nothing is added to the request list until the note, the provider and the transcript have all
// been found usable.
void MeetingNotesViewModel::runReusablePrompt(const ReusablePrompt& prompt,
                                              const std::optional<SummaryProviderConfig>& providerConfig) {
    if (isMutatingNote_ || !selectedDetail_) {
        return;
    }
    // A provider configuration matters only to an injected runner. Without a runner the request
    // goes to the summary service, which takes no configuration, so a missing one is no obstacle
    // there.
    if (reusablePromptRunner_ != nullptr && !providerConfig) {
        setReusablePromptErrorMessage(localized("meeting_notes_ai_unavailable_message"));
        return;
    }
    const std::optional<QString> transcript = usableTranscript();
    if (!transcript) {
        return;
    }
    // A copy, so the request and the job describe the same state of the note even if one of the
    // setters called below leads to a change of selection.
    const MeetingNoteDetail detail = *selectedDetail_;
    const std::optional<PendingNuvraRequest> request =
        startNuvraRequest(prompt.title, prompt.prompt, false, prompt.latencyPolicy, prompt.skillColor,
                          detail.item.modifiedDate);
    if (!request) {
        return;
    }
    NuvraJob job;
    job.requestID = request->id;
    job.runTitle = prompt.title;
    job.noteURL = detail.item.url;
    job.submittedAt = request->submittedAt;
    job.sequence = request->submissionSequence;
    job.providerConfig = providerConfig;
    job.speakerTurns = detail.speakerTurns;
    job.duration = detail.item.duration;
    // Prompt and transcript must be taken as a pair from the same preparation. The pending request
    // keeps the original prompt text, which duplicate detection compares, while the saved run
    // records the text in job.prompt. Without a preparation, the prompt goes out unchanged with a
    // context built for its scope.
    if (const auto prepared = prompt.preparedForEvidence(*transcript, detail.speakerTurns)) {
        job.prompt = prepared->prompt.prompt;
        job.context = prepared->transcript;
    } else {
        job.prompt = prompt.prompt;
        job.context = contextBuilder(prompt.contextScope)
                          .build(prompt.prompt, *transcript, detail.speakerTurns, 0, detail.item.modifiedDate)
                          .transcript;
    }
    startNuvraTask(std::move(job));
}

// Follows the same path as runReusablePrompt, but also records the chat as it stands, so the saved
// answer can later be recognised in the refreshed conversation.
void MeetingNotesViewModel::submitAssistantQuestion(
    const QString& question, const std::optional<SummaryProviderConfig>& providerConfig) {
    if (isMutatingNote_) {
        return;
    }
    const std::optional<QString> trimmed = text::trimmedNonEmpty(QStringView(question));
    if (!trimmed || !selectedDetail_) {
        return;
    }
    if (questionAnswerer_ != nullptr && !providerConfig) {
        setReusablePromptErrorMessage(localized("meeting_notes_ai_unavailable_message"));
        return;
    }
    const std::optional<QString> transcript = usableTranscript();
    if (!transcript) {
        return;
    }
    const MeetingNoteDetail detail = *selectedDetail_;
    const std::optional<PendingNuvraRequest> request =
        startNuvraRequest(localized("assistant_question_title"), *trimmed, true, NuvraLatencyPolicy::Standard,
                          std::nullopt, detail.item.modifiedDate);
    if (!request) {
        return;
    }
    // Reached only after admission, so refused questions are not recorded.
    AppTelemetry::shared().record(AppTelemetryEvent::askCorvelSubmitted);
    // Cleared only now, so a question refused for capacity or a missing transcript stays in the
    // draft for another try. The code below uses the trimmed copy and no longer reads the caller's
    // string.
    setReusablePromptDraft(QString());
    NuvraJob job;
    job.requestID = request->id;
    job.isQuestion = true;
    job.prompt = *trimmed;
    job.noteURL = detail.item.url;
    job.submittedAt = request->submittedAt;
    job.sequence = request->submissionSequence;
    job.providerConfig = providerConfig;
    job.speakerTurns = detail.speakerTurns;
    job.duration = detail.item.duration;
    if (questionAnswerer_ != nullptr) {
        job.history = NuvraConversationHistory::snapshot(detail.promptRuns, detail.chat, kHistoryCharacters,
                                                         kHistoryMemoryCharacters)
                          .context;
    }
    if (detail.chat) {
        for (const APINoteChatTurn& turn : *detail.chat) {
            job.priorChatIDs.append(turn.id);
        }
    }
    // Built from the trimmed question, since the builder takes the query as well as the
    // transcript: two questions on one note may be sent with different contexts.
    job.context = NuvraContextBuilder{18000, 9000}
                      .build(*trimmed, *transcript, detail.speakerTurns, 0, detail.item.modifiedDate)
                      .transcript;
    startNuvraTask(std::move(job));
}

// Admits a request or refuses it with an error message and an empty result. All edits are made on
// a copy of the list and published only on success, so a refused retry leaves its earlier row in
// place.
std::optional<PendingNuvraRequest> MeetingNotesViewModel::startNuvraRequest(
    const QString& promptTitle, const QString& prompt, bool isQuestion, NuvraLatencyPolicy latencyPolicy,
    const std::optional<AssistantSkillColor>& skillColor, const QDateTime& contextUpdatedAt) {
    const QDateTime now = clock_->now();
    QList<PendingNuvraRequest> requests = nuvraRequests_;
    std::optional<quint64> keptSequence;
    // Searches from the newest row back for the same title and prompt. A match that still blocks
    // ends the submission; one that no longer does is replaced, and the break right after removeAt
    // means the shifted indices are never used.
    for (qsizetype i = requests.size() - 1; i >= 0; --i) {
        if (requests[i].promptTitle != promptTitle || requests[i].prompt != prompt) {
            continue;
        }
        if (requests[i].phase.blocksDuplicateSubmission(now)) {
            setReusablePromptErrorMessage(localized("nuvra_request_capacity_reached"));
            return std::nullopt;
        }
        // A retry takes over the number of the row it replaces: a failed request numbered 3 comes
        // back as 3, not as the newest.
        keptSequence = requests[i].submissionSequence;
        requests.removeAt(i);
        break;
    }
    // Counted after the replaced row has been taken out, so a retry is measured against the other
    // requests only.
    const auto active = std::count_if(requests.begin(), requests.end(),
                                      [](const PendingNuvraRequest& r) { return r.phase.isActive(); });
    if (active >= kMaxActiveRequests) {
        setReusablePromptErrorMessage(localized("nuvra_request_capacity_reached"));
        return std::nullopt;
    }
    // A new request gets one more than the highest number among pending requests and the open
    // note's saved runs. With pending 4 and 6 and a saved 5 it becomes 7; with none at all it
    // becomes 1. Saved runs without a number count as 0.
    quint64 sequence = 0;
    if (keptSequence) {
        sequence = *keptSequence;
    } else {
        for (const PendingNuvraRequest& r : requests) {
            sequence = std::max(sequence, r.submissionSequence);
        }
        if (selectedDetail_) {
            for (const ReusablePromptRun& run : selectedDetail_->promptRuns) {
                sequence = std::max(sequence, run.submissionSequence.value_or(0));
            }
        }
        sequence += 1;
    }
    const PendingNuvraRequest request =
        PendingNuvraRequest::submitted(promptTitle, prompt, isQuestion, latencyPolicy, skillColor, now,
                                       sequence, 0, contextUpdatedAt, PendingNuvraPhase::connecting());
    // A retry also goes to the end of the list, so list position and submissionSequence can
    // disagree; the sequence is what carries the original order.
    requests.append(request);
    setNuvraRequests(requests);
    setReusablePromptErrorMessage(std::nullopt);
    return request;
}

void MeetingNotesViewModel::startNuvraTask(NuvraJob job) {
    // Copied before the job is moved into the lambda, because job.requestID must not be read after
    // that.
    const QUuid id = job.requestID;
    // The handle is kept under the request id so cancelNuvraRequest can find it. runNuvraRequest
    // gives up a turn of the event loop before its work, so this insert comes before the removal
    // at its end. Model pointer and job are passed on by value and thus live in the coroutine's
    // own frame.
    nuvraTasks_.insert(
        id, TaskHandle<void>::start([self = Self(this), job = std::move(job)](CancellationToken token) {
            return runNuvraRequest(self, job, token);
        }));
}

void MeetingNotesViewModel::cancelNuvraRequest(const QUuid& requestID) {
    const QUuid id = requestID; // the caller's reference may point into the list replaced below
    if (nuvraTasks_.contains(id)) {
        // Taking the handle out first means the map no longer lists the request while its task
        // winds down; the task's own removal later finds nothing, which is harmless.
        nuvraTasks_.take(id).cancel();
    }
    // The phase is set here because runNuvraRequest leaves it untouched when it ends through
    // CancellationError. This also runs when no task is held for the id.
    updateNuvraRequest(id,
                       [](PendingNuvraRequest& request) { request.phase = PendingNuvraPhase::cancelled(); });
}

void MeetingNotesViewModel::updateNuvraRequest(const QUuid& id,
                                               const std::function<void(PendingNuvraRequest&)>& change) {
    // Changes a copy and publishes it through the setter. An id that is no longer listed changes
    // nothing and publishes nothing, so late updates for a removed request have no effect.
    QList<PendingNuvraRequest> requests = nuvraRequests_;
    for (PendingNuvraRequest& request : requests) {
        if (request.id == id) {
            change(request);
            setNuvraRequests(requests);
            return;
        }
    }
}

// ---- the request task --------------------------------------------------------------------------

QCoro::Task<void> MeetingNotesViewModel::runNuvraRequest(Self self, NuvraJob job, CancellationToken token) {
    // Holds an error other than cancellation until the common exit below, where the model is
    // looked up again before the failure is reported on it. A null pointer there means success or
    // cancellation.
    std::exception_ptr failure;
    try {
        co_await yieldOnce();
        // The model can be destroyed during any suspension, so it is looked up again after each
        // co_await in this coroutine, and a missing model is treated like a cancellation.
        if (self.isNull()) {
            throw CancellationError();
        }
        const QString answer = co_await askForAnswer(self, job, token);
        const MeetingNotesViewModel* model = self.data();
        if (model == nullptr) {
            throw CancellationError();
        }
        // An answer can still arrive after the request was cancelled; this stops it before it is
        // saved to the note.
        token.throwIfCancelled();
        // Only links into this note's transcript that hold up survive; bare markers go.
        const QString shown = SummaryEvidenceLink::sanitizeMarkdown(answer, job.speakerTurns, job.duration);
        // Tested after the links were cleaned, so an answer that consisted only of removed markers
        // also counts as an invalid response instead of being saved as an empty run.
        const std::optional<QString> result = text::trimmedNonEmpty(QStringView(shown));
        if (!result) {
            throw DescribedError(model->localized("nuvra_invalid_response"));
        }
        ReusablePromptRun run;
        run.id = QUuid::createUuid();
        run.kind = job.isQuestion ? NuvraRunKind::Question : NuvraRunKind::ReusablePrompt;
        run.promptTitle = job.isQuestion ? model->localized("assistant_question_title") : job.runTitle;
        run.prompt = job.prompt;
        run.result = *result;
        // The time and number of submission, not of arrival, so answers that come back out of
        // order still carry the order in which they were asked.
        run.createdAt = job.submittedAt;
        run.submissionSequence = job.sequence;
        const MeetingNoteDetail detail = co_await detailAfterSavingPromptRun(self, run, job);
        MeetingNotesViewModel* const vm = self.data();
        if (vm == nullptr) {
            throw CancellationError();
        }
        // Read afresh, since other requests may have been added or changed during the awaits. From
        // here to applyNuvraRefresh nothing suspends, so the event loop does not run between
        // removing the pending row and showing the saved answer.
        QList<PendingNuvraRequest> requests = vm->nuvraRequests_;
        requests.removeIf([&job](const PendingNuvraRequest& r) { return r.id == job.requestID; });
        vm->setNuvraRequests(requests);
        vm->setReusablePromptDraft(QString());
        vm->setReusablePromptErrorMessage(std::nullopt);
        vm->applyNuvraRefresh(detail, job.noteURL);
    } catch (const CancellationError&) {
        // Cancelled, or the note changed: the answer goes nowhere and the phase stays as it is.
    } catch (...) {
        failure = std::current_exception();
    }
    // Every way out: forget the task, then one entitlement refresh in a task of its own.
    MeetingNotesViewModel* const vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    if (failure) {
        vm->failNuvraRequest(job.requestID, failure);
    }
    vm->nuvraTasks_.remove(job.requestID);
    // Started separately so the request's own task can finish without waiting for the refresh, and
    // so a failing refresh cannot turn a finished request into a failed one.
    TaskHandle<void>::start([self](CancellationToken) -> QCoro::Task<void> {
        const MeetingNotesViewModel* const model = self.data();
        if (model == nullptr || !model->entitlementRefresher_) {
            co_return;
        }
        // A local copy keeps the callable alive while it is awaited, even if the model is
        // destroyed meanwhile.
        const EntitlementRefresher refresher = model->entitlementRefresher_;
        try {
            co_await refresher();
        } catch (...) {
        }
    });
}

// Chooses one of three ways: an injected answerer for questions, an injected runner for prompts,
// or else the summary service with the note's server id. Having only one of the two injected sends
// the other kind of request to the service.
QCoro::Task<QString> MeetingNotesViewModel::askForAnswer(Self self, NuvraJob job, CancellationToken token) {
    const MeetingNotesViewModel* const vm = self.data();
    if (vm == nullptr) {
        throw CancellationError();
    }
    // The answerers outlive the model and its tasks.
    if (NuvraQuestionAnswering* const answerer = vm->questionAnswerer_;
        job.isQuestion && answerer != nullptr) {
        QString answer =
            co_await answerer->answerQuestion(job.prompt, job.context, job.history, *job.providerConfig);
        co_return answer;
    }
    if (NuvraPromptRunning* const runner = vm->reusablePromptRunner_; !job.isQuestion && runner != nullptr) {
        QString answer = co_await runner->runPrompt(job.prompt, job.context, *job.providerConfig);
        co_return answer;
    }
    // Fetched before the tier is awaited, so a note without a server id fails at once with its own
    // message.
    const QString noteID = vm->requireServerNoteID();
    // Copied because the model may be gone after the next co_await; from there on only locals and
    // parameters are used.
    const SummaryService service = vm->summaryService_;
    const APIQualityTier tier = co_await service.qualityTierProvider();
    QString answer = co_await service.collect(noteID, job.prompt, job.context,
                                              job.isQuestion ? APIAssistantRun::Kind::question
                                                             : APIAssistantRun::Kind::reusablePrompt,
                                              tier, token);
    co_return answer;
}

// A non-blank server id wins whatever the finalization status. Only without one does the status
// choose the message: pending says the meeting is not finalized, and everything else, including no
// open note or no metadata, says the note is not on the server.
QString MeetingNotesViewModel::requireServerNoteID() const {
    const std::optional<TranscriptRevisionMetadata>& metadata =
        selectedDetail_ ? selectedDetail_->transcriptMetadata : std::nullopt;
    if (metadata) {
        if (const std::optional<QString> id = text::trimmedNonEmpty(metadata->serverNoteID)) {
            return *id;
        }
        if (metadata->finalizationStatus == TranscriptFinalizationStatus::pending) {
            throw DescribedError(localized("nuvra_meeting_not_finalized"));
        }
    }
    throw DescribedError(localized("nuvra_note_not_on_server"));
}

// Saves the run and returns the note as it should now be shown. A local note outside a workspace
// is written and reloaded from its file; a workspace note is fetched again, and the run is added
// to the returned detail only if the fetched note does not show it yet.
QCoro::Task<MeetingNoteDetail>
MeetingNotesViewModel::detailAfterSavingPromptRun(Self self, ReusablePromptRun run, NuvraJob job) {
    const MeetingNotesViewModel* const vm = self.data();
    // If another note was opened while the answer was on its way, the run ends as a cancellation
    // and is not stored.
    if (vm == nullptr || !vm->selectedDetail_ || vm->selectedDetail_->item.url != job.noteURL) {
        throw CancellationError();
    }
    // The note and the defaults pointer are taken before the first co_await, since the model is
    // not looked up again in this coroutine.
    const MeetingNoteDetail open = *vm->selectedDetail_;
    const UserDefaults* defaults = vm->defaults_;
    if (job.noteURL.isLocalFile() && !open.item.workspaceID) {
        // Captures by value because the job runs on the note file worker while the model may
        // change. Appending comes before loading, so the returned detail already contains the new
        // run.
        auto save = [store = vm->store_, path = job.noteURL.toLocalFile(), run] {
            store.appendPromptRuns(path, {run});
            return store.loadDetail(path);
        };
        MeetingNoteDetail saved = co_await vm->noteFiles_->run(std::move(save));
        co_return saved;
    }
    const QPointer<WorkspaceNotesRepository> repository = vm->workspaceNotesRepository_;
    WorkspaceNotesRepository* cache = repository.data();
    if (!open.item.workspaceID || cache == nullptr) {
        throw DescribedError(vm->localized("meeting_notes_read_error"));
    }
    const APINote note = co_await cache->note(*open.item.workspaceID, true);
    std::optional<QUrl> playbackURL;
    // The repository may be gone after the await, so its guarded pointer is read again. Without it
    // the detail is still built, only with no playback file.
    cache = repository.data();
    if (cache != nullptr) {
        if (const std::optional<QString> path = co_await cache->cachedPlaybackPath(note)) {
            playbackURL = QUrl::fromLocalFile(*path);
        }
    }
    // The open detail is handed to the mapping as local data only when the note has a file on this
    // machine.
    const std::optional<MeetingNoteDetail> localDetail =
        open.item.url.isLocalFile() ? std::optional<MeetingNoteDetail>(open) : std::nullopt;
    const MeetingNoteDetail refreshed =
        WorkspaceNoteMapping::workspaceDetail(note, open.item, localDetail, playbackURL, *defaults);
    if (answerIsShown(refreshed, run, job)) {
        co_return refreshed;
    }
    co_return WorkspaceNoteMapping::appending(refreshed, run);
}

// Tells whether a refetched note already contains this answer, so it is not added a second time.
bool MeetingNotesViewModel::answerIsShown(const MeetingNoteDetail& refreshed, const ReusablePromptRun& run,
                                          const NuvraJob& job) {
    if (job.isQuestion && refreshed.chat) {
        const QList<APINoteChatTurn>& chat = *refreshed.chat;
        // Looks for a user turn directly followed by the assistant's reply, both with matching
        // text. If the same question was asked before and got the same words, the old reply's id
        // is in priorChatIDs and the pair is skipped. With fewer than two turns the loop does not
        // run.
        for (qsizetype i = 0; i + 1 < chat.size(); ++i) {
            const APINoteChatTurn& user = chat[i];
            const APINoteChatTurn& assistant = chat[i + 1];
            if (user.role == APINoteChatTurn::Role::user && user.content == run.prompt &&
                assistant.role == APINoteChatTurn::Role::assistant && assistant.content == run.result &&
                (job.priorChatIDs.isEmpty() || !job.priorChatIDs.contains(assistant.id))) {
                return true;
            }
        }
        // The history leaves question runs out while the note has a conversation, so a question
        // saved only as a run would not be seen.
        return false;
    }
    // Prompts, and questions on a note without a chat, are matched by prompt and result text
    // alone.
    return std::any_of(
        refreshed.promptRuns.begin(), refreshed.promptRuns.end(),
        [&](const ReusablePromptRun& r) { return r.prompt == run.prompt && r.result == run.result; });
}

void MeetingNotesViewModel::applyNuvraRefresh(const MeetingNoteDetail& detail, const QUrl& noteURL) {
    // Checked again because the selection may have changed while the run was being saved; the
    // saved run then stays with its note and the view is left alone.
    if (!selectedDetail_ || selectedDetail_->item.url != noteURL) {
        return;
    }
    // A fresh id means that work still comparing itself against the earlier selection id no longer
    // matches and cannot pass for the current one.
    activeSelectionRequestID_ = QUuid::createUuid();
    showDetail(detail);
    setSelectedMarkdown(detail.rawMarkdown);
    syncSelectedMetadata(detail.item);
    updateSummaryRefresh(detail);
}

void MeetingNotesViewModel::failNuvraRequest(const QUuid& id, const std::exception_ptr& error) {
    // The same text serves the general error message and the phase of the request row.
    const QString message = describe(error);
    setReusablePromptErrorMessage(message);
    std::optional<double> rateLimitWait;
    // Rethrown only to look at its type. Anything but a rate-limited APIError leaves the wait
    // empty, which makes the phase a plain failure.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        if (apiError.code() == APIErrorCode::rateLimited) {
            // No stated wait gives 5 seconds, a stated 0.2 is raised to 1, and a stated 30 stays
            // 30.
            rateLimitWait = std::max(apiError.retryAfter().value_or(kDefaultRateLimitWaitSeconds),
                                     kMinimumRateLimitWaitSeconds);
        }
    } catch (...) {
    }
    const QDateTime now = clock_->now();
    updateNuvraRequest(id, [&](PendingNuvraRequest& request) {
        // The wait is stored as a point in time by the model's clock, the same clock
        // startNuvraRequest passes to blocksDuplicateSubmission. A wait of 2.5 seconds adds 2500
        // milliseconds.
        request.phase = rateLimitWait ? PendingNuvraPhase::rateLimited(
                                            message, now.addMSecs(static_cast<qint64>(*rateLimitWait * 1000)))
                                      : PendingNuvraPhase::failed(message);
    });
}

// ---- global search index -----------------------------------------------------------------------

QCoro::Task<void> MeetingNotesViewModel::prepareGlobalSearchIndex() {
    // Equal revisions mean the list has not changed since the index was last found current, so
    // repeated calls cost nothing.
    if (indexedNotesRevision_ == notesRevision_) {
        co_return;
    }
    QSet<QString> listed;
    listed.reserve(notes_.size());
    for (const MeetingNoteItem& item : std::as_const(notes_)) {
        listed.insert(item.id());
    }
    if (listed == globallyIndexedNoteIDs_) {
        // Rows changed but not which notes are listed: the texts already held still answer.
        indexedNotesRevision_ = notesRevision_;
        co_return;
    }
    // Only notes with a local file are read from disk; the workspace texts come from the
    // repository's cache in runSearchPreparation.
    QList<SearchCandidate> candidates;
    for (const MeetingNoteItem& item : std::as_const(notes_)) {
        if (item.url.isLocalFile()) {
            candidates.append(SearchCandidate{item.id(), item.url.toLocalFile()});
        }
    }
    const QUuid requestID = QUuid::createUuid();
    // Marks this preparation as the current one; an earlier one still running finds a different id
    // when it finishes and drops its result.
    activeGlobalSearchIndexRequestID_ = requestID;
    // The revision is passed as it is now. If the list changes during the work, the recorded
    // revision stays behind and the next call checks again.
    co_await runSearchPreparation(Self(this), requestID, notesRevision_, candidates, listed);
}

QCoro::Task<void> MeetingNotesViewModel::runSearchPreparation(Self self, QUuid requestID,
                                                              quint64 notesRevision,
                                                              QList<SearchCandidate> candidates,
                                                              QSet<QString> listed) {
    const MeetingNotesViewModel* const start = self.data();
    if (start == nullptr) {
        co_return;
    }
    const QPointer<WorkspaceNotesRepository> repository = start->workspaceNotesRepository_;
    const CancellationToken cancellation = start->searchCancellation_.token();
    // QCoro tasks start when called, so the local files are already being read while the workspace
    // notes are fetched; the result is collected further down.
    auto localTexts =
        loadLocalGlobalSearchContent(candidates, start->store_, start->searchPool_.get(), cancellation);
    QHash<QString, QString> workspaceTexts;
    if (WorkspaceNotesRepository* const cache = repository.data()) {
        try {
            QHash<QString, APINote> fullNotes = co_await cache->cachedFullNotes();
            // Checked again after the await because the pool is reached through the model. The job
            // is started while the pointer is known to be good, and the model is not used while
            // waiting for it.
            if (const MeetingNotesViewModel* const vm = self.data()) {
                auto textJob =
                    workspaceSearchTexts(std::move(fullNotes), vm->searchPool_.get(), cancellation);
                workspaceTexts = co_await std::move(textJob);
            }
        } catch (...) {
            // A failure on the workspace side costs only those texts; the local ones are still
            // indexed.
            workspaceTexts.clear();
        }
    }
    const QHash<QString, QString> local = co_await std::move(localTexts);
    MeetingNotesViewModel* const vm = self.data();
    if (vm == nullptr || vm->activeGlobalSearchIndexRequestID_ != requestID) {
        co_return;
    }
    vm->setGlobalSearchContentByNoteID(
        MeetingNotesGlobalSearchIndex::assemble(local, workspaceTexts, listed));
    // Set together with the content and only for a preparation that was not overtaken, so an
    // abandoned one does not make prepareGlobalSearchIndex believe the index is current.
    vm->globallyIndexedNoteIDs_ = listed;
    vm->indexedNotesRevision_ = notesRevision;
}

QCoro::Task<QHash<QString, QString>>
MeetingNotesViewModel::workspaceSearchTexts(QHash<QString, APINote> fullNotes, QThreadPool* pool,
                                            CancellationToken cancellation) {
    // Tens of megabytes of notes: joined on the search pool, and freed there too.
    auto job = [fullNotes = std::move(fullNotes), cancellation]() mutable {
        QHash<QString, QString> texts;
        texts.reserve(fullNotes.size());
        for (auto it = fullNotes.cbegin(); it != fullNotes.cend(); ++it) {
            if (cancellation.isCancelled()) {
                // Nobody takes the texts any more (the window closed): freed here, not on the main thread.
                texts = {};
                break;
            }
            // The prefix turns a cache key such as abc into workspace:abc, the form in which
            // assemble receives the workspace texts beside the local ones.
            texts.insert(QStringLiteral("workspace:") + it.key(),
                         MeetingNotesGlobalSearchIndex::searchableText(it.value()));
        }
        // Releases the notes while still on the pool thread; otherwise they would live as long as
        // the job object. This assignment is why the lambda is mutable.
        fullNotes = {};
        return texts;
    };
    QHash<QString, QString> texts = co_await PoolWork::run(pool, std::move(job));
    co_return texts;
}

QCoro::Task<QHash<QString, QString>>
MeetingNotesViewModel::loadLocalGlobalSearchContent(QList<SearchCandidate> candidates,
                                                    MeetingNotesStore store, QThreadPool* pool,
                                                    CancellationToken cancellation) {
    // The job owns its candidates and store, so it touches nothing of the model from the pool
    // thread.
    auto job = [candidates = std::move(candidates), store = std::move(store), cancellation] {
        QHash<QString, QString> texts;
        for (const SearchCandidate& candidate : candidates) {
            if (cancellation.isCancelled()) {
                // Nobody takes the texts any more (the window closed): freed here, not on the main thread.
                texts = {};
                break;
            }
            // The try block sits inside the loop so that one failing file does not end the reading
            // of the others.
            try {
                const MeetingNoteDetail detail = store.loadDetail(candidate.path);
                // The line break keeps the last word of the transcript from running into the first
                // word of the summary.
                texts.insert(candidate.id, detail.summary
                                               ? detail.transcript + QLatin1Char('\n') + *detail.summary
                                               : detail.transcript);
            } catch (...) {
                // An unreadable file only has no entry.
            }
        }
        return texts;
    };
    QHash<QString, QString> texts = co_await PoolWork::run(pool, std::move(job));
    co_return texts;
}

QCoro::Task<MeetingNotesScope> MeetingNotesViewModel::scopeHoldingNote(QString path) {
    // Hands over a guarded pointer instead of using members here, because the model may be
    // destroyed while the lookup is suspended.
    return runScopeLookup(Self(this), std::move(path));
}

QCoro::Task<MeetingNotesScope> MeetingNotesViewModel::runScopeLookup(Self self, QString path) {
    // Tries the archive folder first, then the cached workspace notes, and answers Active whenever
    // neither settles it, including on errors.
    const MeetingNotesViewModel* const vm = self.data();
    if (vm == nullptr) {
        co_return MeetingNotesScope::Active;
    }
    const QPointer<WorkspaceNotesRepository> repository = vm->workspaceNotesRepository_;
    auto archiveCheck = [store = vm->store_, path] {
        const QString archive =
            NotePaths::normalized(store.notesDirectory(MeetingNotesScope::Archived, false));
        const QString note = NotePaths::normalizedArgument(path);
        // The added slash limits the match to files inside the folder: with an archive at /n/Old,
        // the path /n/Older/a.md does not match.
        return note.startsWith(archive + QLatin1Char('/'));
    };
    // Stays false if the check throws, so the lookup goes on with the workspace cache.
    bool inArchiveFolder = false;
    try {
        inArchiveFolder = co_await PoolWork::run(QThreadPool::globalInstance(), std::move(archiveCheck));
    } catch (...) {
    }
    if (inArchiveFolder) {
        co_return MeetingNotesScope::Archived;
    }
    WorkspaceNotesRepository* const cache = repository.data();
    if (cache == nullptr) {
        co_return MeetingNotesScope::Active;
    }
    QList<WorkspaceCachedNote> cached;
    try {
        cached = co_await cache->cachedNotes();
    } catch (...) {
        co_return MeetingNotesScope::Active;
    }
    const QString wanted = NotePaths::normalizedArgument(path);
    for (const WorkspaceCachedNote& note : cached) {
        // The cached summary is turned into a list row because the path comparison works on rows.
        const MeetingNoteItem row = WorkspaceNoteMapping::workspaceItem(note.summary, false);
        if (NotePaths::matches(row, wanted)) {
            // A note without an archived flag counts as active.
            co_return note.summary.archived.value_or(false) ? MeetingNotesScope::Archived
                                                            : MeetingNotesScope::Active;
        }
    }
    co_return MeetingNotesScope::Active;
}

} // namespace corvel
