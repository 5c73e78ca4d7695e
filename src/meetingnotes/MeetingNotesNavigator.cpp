/*
 * Moves the notes window between home, a note, a pending meeting and settings, and emits signals
 * as the route changes. Requests arrive by direct calls or through the models' signals, and end in
 * a few setters that change the destination, the pending meeting, the scope and the selected note.
 * A note given by path takes a longer way: showNote looks up its scope asynchronously, and the
 * answer is applied only if the request id and a snapshot of the navigation state still agree. The
 * selection itself lives in the other models; the destination, the evidence target and the request
 * ids are kept here.
 */
#include "meetingnotes/MeetingNotesNavigator.h"

#include "account/AccountModel.h"
#include "api/APIConfiguration.h"
#include "assistant/SummaryEvidenceLink.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/AppInfo.h"
#include "foundation/AppTelemetry.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/MeetingNotesWindowModel.h"
#include "recording/RecordingStatusModel.h"

namespace corvel {

MeetingNotesNavigator::MeetingNotesNavigator(MeetingNotesWindowSession& session, const Models& models,
                                             QObject* parent)
    : QObject(parent)
    , session_(session)
    , models_(models) {}

void MeetingNotesNavigator::followModels() {
    connect(&session_, &MeetingNotesWindowSession::localNotesRestored, this,
            [this] { setDestination(MeetingNotesDestination::Notes); });
    if (AccountModel* const account = models_.account) {
        connect(account, &AccountModel::statusChanged, this, [this] {
            Q_EMIT gateInputsChanged();
            Q_EMIT routeChanged();
            // The owner changed: the session hands it on, a selection that waited for it is taken,
            // then the owner's work starts again.
            session_.followAccount([this] { consumePendingSelection(); });
        });
        connect(account, &AccountModel::updateRequirementChanged, this,
                &MeetingNotesNavigator::gateInputsChanged);
    }
    if (RecordingStatusModel* const status = models_.recordingStatus) {
        connect(status, &RecordingStatusModel::stateChanged, this, &MeetingNotesNavigator::gateInputsChanged);
        connect(status, &RecordingStatusModel::activeTranscriptionCountChanged, this,
                &MeetingNotesNavigator::gateInputsChanged);
        connect(status, &RecordingStatusModel::hasCompletedOnboardingChanged, this,
                &MeetingNotesNavigator::gateInputsChanged);
    }
    if (MeetingNotesWindowModel* const window = models_.windowModel) {
        // While the window is closed the request stays in the window model, where
        // takeOpeningRequests collects it later. The destination handler below does the same.
        connect(window, &MeetingNotesWindowModel::selectionRequestIDChanged, this, [this] {
            if (session_.isOpen()) {
                consumePendingSelection();
            }
        });
        connect(window, &MeetingNotesWindowModel::destinationRequestIDChanged, this, [this, window] {
            if (!session_.isOpen()) {
                return;
            }
            if (const std::optional<MeetingNotesDestination> destination =
                    window->consumePendingDestination()) {
                selectDestination(*destination);
            }
        });
    }
    if (PendingMeetingsModel* const pending = models_.pendingMeetings) {
        // Selecting a meeting replaces the open note and brings up the active notes list; clearing
        // the selection only announces the route.
        connect(pending, &PendingMeetingsModel::selectedMeetingIDChanged, this, [this, pending] {
            if (pending->selectedMeetingID()) {
                session_.notesModel().setSelectedNoteID(std::nullopt);
                setDestination(MeetingNotesDestination::Notes);
                setScopeActive();
            }
            Q_EMIT routeChanged();
        });
    }
    // The target is a moment in the previous note's transcript, so it must not survive a change of
    // note.
    connect(&session_.notesModel(), &MeetingNotesViewModel::selectedNoteIDChanged, this, [this] {
        setSummaryEvidenceTarget(std::nullopt);
        Q_EMIT routeChanged();
    });
}

// ---- derived values ----------------------------------------------------------------------------

NoteNavigationState MeetingNotesNavigator::noteNavigationState() const {
    // resolveNoteOpen compares two of these snapshots, so a field added here can also make a
    // pending open request stale.
    NoteNavigationState state;
    state.destination = destination_;
    if (models_.pendingMeetings != nullptr) {
        state.pendingMeetingID = models_.pendingMeetings->selectedMeetingID();
    }
    state.noteID = session_.notesModel().selectedNoteID();
    state.scope = session_.notesModel().scope();
    state.accountID = session_.currentOwner();
    return state;
}

std::optional<UpdateRequirement> MeetingNotesNavigator::blockingUpdateRequirement() const {
    if (models_.account == nullptr) {
        return std::nullopt;
    }
    // Without a recording model the gate is judged as if nothing were being recorded or
    // transcribed.
    const RecordingStatusModel* status = models_.recordingStatus;
    return MeetingNotesWindowGate::blockingUpdateRequirement(
        models_.account->updateRequirement(), status != nullptr ? status->state() : RecordingState::idle,
        status != nullptr ? status->activeTranscriptionCount() : 0);
}

MeetingNotesWindowGate MeetingNotesNavigator::gate() const {
    // Without a recording model onboarding counts as completed, so its absence cannot hold the
    // window at that step.
    const RecordingStatusModel* status = models_.recordingStatus;
    return MeetingNotesWindowGate::choose(blockingUpdateRequirement(), session_.accountStatus(),
                                          status == nullptr || status->hasCompletedOnboarding());
}

std::optional<AssistantMessageAllowance> MeetingNotesNavigator::assistantMessageAllowance() const {
    if (models_.account == nullptr) {
        return std::nullopt;
    }
    return AssistantMessageAllowance::from(models_.account->entitlement());
}

MeetingNotesNavigator::UpdateAddresses MeetingNotesNavigator::updateAddresses() const {
    const APIConfiguration configuration =
        APIConfiguration::resolvedFromProcess(AppInfo::main().dictionary());
    UpdateAddresses addresses;
    if (models_.account != nullptr) {
        addresses.updateURL = models_.account->updateURL();
    }
    // The address the account supplies wins; the configured site is the fallback, also when there
    // is no account model.
    if (!addresses.updateURL) {
        addresses.updateURL = configuration.siteURL();
    }
    addresses.serviceURL = configuration.baseURL();
    return addresses;
}

// ---- state -------------------------------------------------------------------------------------

void MeetingNotesNavigator::setDestination(MeetingNotesDestination destination) {
    // An equal destination emits nothing, so callers emit routeChanged themselves at the end. One
    // operation can therefore emit it more than once: openNote called from settings does so here,
    // before the note is selected, and again when it finishes. Listeners must cope with repeats
    // and with states in between.
    if (destination == destination_) {
        return;
    }
    destination_ = destination;
    Q_EMIT destinationChanged();
    Q_EMIT routeChanged();
}

void MeetingNotesNavigator::setSummaryEvidenceTarget(const std::optional<SummaryEvidenceTarget>& target) {
    if (target == summaryEvidenceTarget_) {
        return;
    }
    summaryEvidenceTarget_ = target;
    Q_EMIT summaryEvidenceTargetChanged();
}

void MeetingNotesNavigator::setScopeActive() {
    MeetingNotesViewModel& notes = session_.notesModel();
    if (notes.scope() != MeetingNotesScope::Active) {
        notes.setScope(MeetingNotesScope::Active);
    }
}

void MeetingNotesNavigator::selectPendingMeeting(const std::optional<QUuid>& id) {
    if (models_.pendingMeetings != nullptr) {
        models_.pendingMeetings->selectMeeting(id);
    }
}

// ---- operations --------------------------------------------------------------------------------

void MeetingNotesNavigator::openNote(const QString& id, bool inActiveScope) {
    // Forgetting the request id makes a showNote lookup still under way stale, so its late answer
    // cannot replace this choice. The other direct navigation methods begin the same way.
    noteOpenRequestID_.reset();
    setDestination(MeetingNotesDestination::Notes);
    selectPendingMeeting(std::nullopt);
    // The scope has to change before the note is selected, because setScope clears the selected
    // note when the scope differs.
    if (inActiveScope) {
        setScopeActive();
    }
    session_.notesModel().setSelectedNoteID(id);
    AppTelemetry& telemetry = AppTelemetry::shared();
    if (telemetry.isConfigured() && telemetry.collectionEnabled()) {
        telemetry.record(AppTelemetryEvent::meetingOpened);
    }
    Q_EMIT routeChanged();
}

void MeetingNotesNavigator::openPendingMeeting(const QUuid& id) {
    noteOpenRequestID_.reset();
    setDestination(MeetingNotesDestination::Notes);
    selectPendingMeeting(id);
    session_.notesModel().setSelectedNoteID(std::nullopt);
    Q_EMIT routeChanged();
}

void MeetingNotesNavigator::showHome() {
    noteOpenRequestID_.reset();
    setDestination(MeetingNotesDestination::Notes);
    selectPendingMeeting(std::nullopt);
    session_.notesModel().setSelectedNoteID(std::nullopt);
    setScopeActive();
    Q_EMIT routeChanged();
}

void MeetingNotesNavigator::selectDestination(MeetingNotesDestination destination) {
    noteOpenRequestID_.reset();
    if (destination == MeetingNotesDestination::Notes) {
        showHome();
        return;
    }
    // Settings are already in front, so the selections are left alone and only the route is
    // announced.
    if (destination_ == MeetingNotesDestination::Settings) {
        Q_EMIT routeChanged();
        return;
    }
    setDestination(MeetingNotesDestination::Settings);
    selectPendingMeeting(std::nullopt);
    session_.notesModel().setSelectedNoteID(std::nullopt);
    Q_EMIT routeChanged();
}

void MeetingNotesNavigator::selectSettings(const QString& category) {
    settingsInitialCategory_ = category;
    // A fresh id makes each call a new request, even for the category asked for last time.
    // Category and id are set before the signal so that listeners read the new values.
    settingsNavigationRequestID_ = QUuid::createUuid();
    Q_EMIT settingsNavigationRequested();
    selectDestination(MeetingNotesDestination::Settings);
}

void MeetingNotesNavigator::showNote(const QString& path) {
    session_.notesModel().setWorkspaceOwner(session_.currentOwner());
    setDestination(MeetingNotesDestination::Notes);
    selectPendingMeeting(std::nullopt);
    const QUuid request = QUuid::createUuid();
    // Set before the coroutine is started: a QCoro task runs at once up to its first suspension,
    // and resolveNoteOpen checks its request against this field.
    noteOpenRequestID_ = request;
    // Taken after the destination and the pending meeting have been changed. Taken earlier, when
    // coming from settings, it would hold Settings while the window is at Notes, and the request
    // would discard itself.
    const NoteNavigationState snapshot = noteNavigationState();
    QCoro::connect(resolveNoteOpen(QPointer<MeetingNotesNavigator>(this), path, request, snapshot), this,
                   [] {});
    Q_EMIT routeChanged();
}

// Static, with a guarded pointer and arguments by value, because the navigator and the caller's
// strings may be gone by the time the coroutine resumes.
QCoro::Task<void> MeetingNotesNavigator::resolveNoteOpen(QPointer<MeetingNotesNavigator> self,
                                                         QString notePath, QUuid request,
                                                         NoteNavigationState snapshot) {
    MeetingNotesNavigator* navigator = self.data();
    if (navigator == nullptr) {
        co_return;
    }
    const MeetingNotesScope scope = co_await navigator->session_.notesModel().scopeHoldingNote(notePath);
    // The user or a newer request may have moved the window meanwhile: then this answer is stale.
    navigator = self.data();
    // The null test must come first, since the other two read the navigator. If request B follows
    // request A, the stored id is B, so A's answer ends here; a change of account meanwhile alters
    // the snapshot and has the same effect.
    if (navigator == nullptr || navigator->noteOpenRequestID_ != request ||
        navigator->noteNavigationState() != snapshot) {
        co_return;
    }
    navigator->noteOpenRequestID_.reset();
    MeetingNotesViewModel& notes = navigator->session_.notesModel();
    // setScope clears the selection and starts a reload, so it has to come before selectNote.
    if (notes.scope() != scope) {
        notes.setScope(scope);
    }
    notes.selectNote(notePath);
    Q_EMIT navigator->routeChanged();
}

void MeetingNotesNavigator::consumePendingSelection() {
    if (models_.windowModel == nullptr) {
        return;
    }
    // The window model decides, from the owner and whether notes are in front, if a path is handed
    // over; without one the window stays as it is.
    if (const std::optional<QString> path = models_.windowModel->consumePendingSelection(
            session_.currentOwner(), destination_ == MeetingNotesDestination::Notes)) {
        showNote(*path);
    }
}

void MeetingNotesNavigator::openNotePath(const QString& path) {
    if (models_.windowModel != nullptr) {
        // Nothing is opened here: the window model's request signal leads back to
        // consumePendingSelection while the session is open.
        models_.windowModel->requestSelection(path, false, session_.currentOwner());
    }
}

bool MeetingNotesNavigator::openSummaryEvidenceLink(const QUrl& url, const MeetingNoteDetail& detail) {
    MeetingNoteAudioPlayer& player = session_.audioPlayer();
    // The player reports no positive length until it has one, so the note's own duration stands
    // in: with 0 from the player and 1800 in the note, the link is checked against 1800. Both may
    // be missing.
    const std::optional<double> duration = player.duration() > 0 ? player.duration() : detail.item.duration;
    const std::optional<double> time = SummaryEvidenceLink::validatedTime(url, detail.speakerTurns, duration);
    if (!time) {
        return false;
    }
    // A new id accompanies the time, so following the same link twice gives two different targets
    // and summaryEvidenceTargetChanged is emitted again.
    setSummaryEvidenceTarget(SummaryEvidenceTarget{QUuid::createUuid(), *time});
    session_.notesModel().setSelectedTab(MeetingNoteDetailTab::Transcript);
    player.play(*time);
    return true;
}

void MeetingNotesNavigator::takeOpeningRequests() {
    std::optional<MeetingNotesDestination> pending;
    if (models_.windowModel != nullptr) {
        pending = models_.windowModel->consumePendingDestination();
    }
    // The destination is taken first because the note request depends on it: with Settings pending
    // while Notes is still in front, the window model is told that notes will not be shown.
    const MeetingNotesDestination shown = pending.value_or(destination_);
    std::optional<QString> path;
    if (models_.windowModel != nullptr) {
        path = models_.windowModel->consumePendingSelection(session_.currentOwner(),
                                                            shown == MeetingNotesDestination::Notes);
    }
    // A requested note wins over a requested destination, which has been consumed by now and is
    // dropped; showNote goes to Notes itself.
    if (path) {
        showNote(*path);
        return;
    }
    // The list's first reload may already be under way (the session started it with the model).
    session_.notesModel().loadNotes();
    const bool meetingSelected =
        models_.pendingMeetings != nullptr && models_.pendingMeetings->selectedMeetingID().has_value();
    // With a destination pending, the selections are left to selectDestination below.
    if (!pending && meetingSelected) {
        // A selected pending meeting wins over a remembered note.
        session_.notesModel().setSelectedNoteID(std::nullopt);
    }
    if (pending) {
        selectDestination(*pending);
    }
}

} // namespace corvel
