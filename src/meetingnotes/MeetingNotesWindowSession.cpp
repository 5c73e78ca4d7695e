/*
 * Runs the work behind an open notes window and ties it to the signed-in user. Construction builds
 * the notes model, the audio player and the skill store, then connects their signals; open sets
 * isOpen_ and starts the keyed tasks, which close and the destructor cancel. A changed account or
 * recording generation ends up in restartOwnerTasks, which hands the periodic sync and the owner's
 * work their new keys. The task bodies are static coroutines that reach the session through a
 * QPointer and test it again after a suspension before they use it.
 */
#include "meetingnotes/MeetingNotesWindowSession.h"

#include "account/AccountModel.h"
#include "detection/connectors/ConnectorsModel.h"
#include "finalization/RecordingFinalizer.h"
#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "notes/MeetingNotesStore.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "notices/AppNotice.h"
#include "notices/AppNoticeCenter.h"
#include "prompts/NuvraSkillStore.h"
#include "recording/RecordingStatusModel.h"

#include <QUuid>

namespace corvel {

namespace {

constexpr double kIndexDebounceSeconds = 0.15;
constexpr char kSkillDeliveryNoticeKey[] = "skills.workspace_delivery_failed";

std::optional<QString> signedInUserID(const AccountModel* account) {
    // A signedIn status without a user yields no owner here, although statusKind still reports
    // signedIn for it. Code that needs the id must therefore test the owner and not the status, as
    // syncWorkspace does before the skills.
    if (account == nullptr || account->status().kind() != AccountModel::Status::Kind::signedIn ||
        !account->status().user()) {
        return std::nullopt;
    }
    return account->status().user()->id;
}

AccountStatusKind statusKind(const AccountModel* account) {
    if (account == nullptr) {
        // A session without an account reads as checking, not as signedOut, so runOwnerTask does
        // none of its signed-out work for it.
        return AccountStatusKind::checking;
    }
    switch (account->status().kind()) {
    case AccountModel::Status::Kind::checking:
        return AccountStatusKind::checking;
    case AccountModel::Status::Kind::signedOut:
        return AccountStatusKind::signedOut;
    case AccountModel::Status::Kind::awaitingVerification:
        return AccountStatusKind::awaitingVerification;
    case AccountModel::Status::Kind::awaitingEmailCompletion:
        return AccountStatusKind::awaitingEmailCompletion;
    // The switch has no default label, so a compiler that warns about unhandled enum values can
    // point at a newly added status. Until it gets a case, such a status would be reported as
    // signedIn.
    case AccountModel::Status::Kind::signedIn:
        break;
    }
    return AccountStatusKind::signedIn;
}

// Free coroutines take what they use by value: nothing of a lambda's captures is read after a suspension.
QCoro::Task<void> refreshEntitlementOf(QPointer<AccountModel> account) {
    // One test before the await is enough, because nothing here uses the account after it resumes.
    if (account) {
        co_await account->refreshEntitlement();
    }
}

QCoro::Task<void> startAccount(QPointer<AccountModel> account) {
    if (account) {
        co_await account->start();
    }
}

QCoro::Task<void> deliverSkillMutation(QPointer<WorkspaceSyncEngine> engine, QString ownerID,
                                       NuvraSkillWorkspaceMutation mutation) {
    if (!engine) {
        co_return;
    }
    // A failure goes back to the store, which offers the skill to the workspace again.
    if (mutation.kind == NuvraSkillWorkspaceMutation::Kind::Upsert) {
        // The mutation and the owner id live in this coroutine's own frame, so moving out of them
        // takes nothing from the caller.
        co_await engine->queueSkillUpsert(std::move(mutation.skill), std::move(ownerID));
    } else {
        co_await engine->queueSkillDeletion(mutation.id, mutation.updatedAt, std::move(ownerID));
    }
}

std::unique_ptr<MeetingNotesViewModel> makeNotesModel(const MeetingNotesWindowSession::Services& services,
                                                      std::optional<QString> owner) {
    MeetingNotesViewModel::Collaborators collaborators(
        MeetingNotesStore(*services.defaults), *services.noteFileWorker, *services.defaults, *services.clock);
    collaborators.workspaceSyncEngine = services.workspaceSyncEngine;
    collaborators.workspaceNotesRepository = services.workspaceNotesRepository;
    collaborators.summaryService = services.summaryService;
    collaborators.windowModel = services.windowModel;
    // The model may call this long after it was built. With a QPointer in the capture, a call made
    // once the account is destroyed finishes without doing anything.
    collaborators.entitlementRefresher = [account = QPointer<AccountModel>(services.account)] {
        return refreshEntitlementOf(account);
    };
    // The owner is set this early because the session's constructor may call reloadNotes before
    // open hands the model an owner.
    collaborators.workspaceOwnerID = std::move(owner);
    collaborators.summaryRefreshInterval = 10;
    collaborators.summaryRefreshTimeout = 180;
    auto model = std::make_unique<MeetingNotesViewModel>(std::move(collaborators));
    // The window selects what the user or a request asks for, never the newest note on its own.
    model->setAutomaticallySelectsLatestNote(false);
    return model;
}

std::unique_ptr<NuvraSkillStore> makeSkillStore(const MeetingNotesWindowSession::Services& services) {
    // Stays an empty function when there is no sync engine, and the store is then built with that
    // empty handler.
    NuvraSkillStore::MutationHandler handler;
    if (services.workspaceSyncEngine != nullptr) {
        handler = [engine = QPointer<WorkspaceSyncEngine>(services.workspaceSyncEngine)](
                      QString ownerID, NuvraSkillWorkspaceMutation mutation) {
            return deliverSkillMutation(engine, std::move(ownerID), std::move(mutation));
        };
    }
    // An empty std::function tests as false, so the default is chosen here; calling an empty one
    // would throw std::bad_function_call.
    NuvraSkillStore::LocationProvider location =
        services.skillStoreLocation ? services.skillStoreLocation
                                    : NuvraSkillStore::LocationProvider(&NuvraSkillStore::defaultLocation);
    const AsyncClock* clock = services.clock;
    // The time and the owner are passed as callbacks, so each call reads the current value, also
    // after another user has signed in. The clock is captured as a raw pointer, which relies on it
    // outliving the session that owns this store.
    return std::make_unique<NuvraSkillStore>(
        *services.defaults, std::move(location), [clock] { return clock->now(); },
        [account = QPointer<AccountModel>(services.account)] { return signedInUserID(account.data()); },
        std::move(handler));
}

} // namespace

MeetingNotesWindowSession::MeetingNotesWindowSession(Services services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services)) {
    notesModel_ = makeNotesModel(services_, currentOwner());
    audioPlayer_ = std::make_unique<MeetingNoteAudioPlayer>(*services_.defaults, *services_.clock,
                                                            services_.localPlaybackEngines);
    skillStore_ = makeSkillStore(services_);
    // Must come after the three objects are made: wire passes the model and the skill store
    // straight to connect, and its lambdas use notesModel_.
    wire();
    // Signed in already: the list's first reload starts with the model, so the cache is read while
    // the window is built; the open joins it.
    if (notesModel_->workspaceNotesRepository() != nullptr && currentOwner()) {
        notesModel_->reloadNotes();
    }
}

// Cancels while the members are still whole. A coroutine that resumes after the destruction finds
// its QPointer null and returns. Unlike close, this leaves the model and the player alone, since
// they are destroyed with the session.
MeetingNotesWindowSession::~MeetingNotesWindowSession() {
    // Nothing the session started may reach it any more.
    periodicSyncTask_.cancel();
    accountStartTask_.cancel();
    ownerTask_.cancel();
    indexTask_.cancel();
}

void MeetingNotesWindowSession::wire() {
    MeetingNotesViewModel* const model = notesModel_.get();
    connect(skillStore_.get(), &NuvraSkillStore::workspaceDeliveryFailed, this,
            &MeetingNotesWindowSession::deliverSkillMutationFailure);
    // An entitlement change only checks the selected tab again. A change of user comes in through
    // followAccount instead, so that the window decides when the owner switches.
    if (AccountModel* const account = services_.account) {
        connect(account, &AccountModel::entitlementChanged, this,
                [this] { notesModel_->ensureValidSelectedTab(hasAIEnhancement()); });
    }
    if (RecordingStatusModel* const status = services_.recordingStatus) {
        // The generation is part of the periodic sync's key, so a new one ends the running loop
        // and starts another.
        connect(status, &RecordingStatusModel::summaryDiscoveryGenerationChanged, this,
                &MeetingNotesWindowSession::restartOwnerTasks);
    }
    if (MeetingNotesWindowModel* const window = services_.windowModel) {
        connect(window, &MeetingNotesWindowModel::refreshRequestIDChanged, this, [this, window] {
            // The pending path is consumed only while the window is open, so a request that
            // arrives while it is closed is not taken from the window model here.
            if (isOpen_) {
                notesModel_->refreshNote(window->consumePendingRefreshPath());
            }
        });
        // The receiver of these two connections is the model itself, so the reloads do not depend
        // on isOpen_, unlike the refresh request above.
        connect(window, &MeetingNotesWindowModel::recordingsFolderPathChanged, model,
                &MeetingNotesViewModel::reloadNotes);
        connect(window, &MeetingNotesWindowModel::mainListRefreshRequestIDChanged, model,
                &MeetingNotesViewModel::reloadNotes);
    }
}

// ---- derived values ----------------------------------------------------------------------------

std::optional<QString> MeetingNotesWindowSession::currentOwner() const {
    return signedInUserID(services_.account);
}

bool MeetingNotesWindowSession::hasAIEnhancement() const {
    return currentOwner().has_value();
}

AccountStatusKind MeetingNotesWindowSession::accountStatus() const {
    return statusKind(services_.account);
}

QString MeetingNotesWindowSession::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), *services_.defaults);
}

// ---- opening and closing -----------------------------------------------------------------------

void MeetingNotesWindowSession::open(const std::function<void()>& takeRequests) {
    // Set before anything else, because restartOwnerTasks and followGlobalSearch return at once
    // while it is false, and takeRequests may lead the window into them.
    isOpen_ = true;
    notesModel_->setWorkspaceOwner(currentOwner());
    if (takeRequests) {
        takeRequests();
    }
    // Comes after takeRequests, which may change the selection; loaded earlier, the audio could
    // belong to the note being left.
    loadAudioForSelectedNote();
    notesModel_->ensureValidSelectedTab(hasAIEnhancement());
    if (services_.account != nullptr) {
        // The key is constant because the start does not depend on who is signed in. The token
        // goes unused, as startAccount has no step after its await that could be skipped.
        accountStartTask_.run(0, [account = QPointer<AccountModel>(services_.account)](CancellationToken) {
            return startAccount(account);
        });
    }
    restartOwnerTasks();
}

void MeetingNotesWindowSession::followAccount(const std::function<void()>& takeSelection) {
    if (!isOpen_) {
        return;
    }
    // The new owner has to be in place before takeSelection runs, since a selection that waited
    // for the account may name one of that owner's notes.
    notesModel_->setWorkspaceOwner(currentOwner());
    if (takeSelection) {
        takeSelection();
    }
    restartOwnerTasks();
}

void MeetingNotesWindowSession::close() {
    // Cleared first, so that a signal raised during the steps below cannot make restartOwnerTasks
    // start again what is being cancelled.
    isOpen_ = false;
    periodicSyncTask_.cancel();
    accountStartTask_.cancel();
    ownerTask_.cancel();
    indexTask_.cancel();
    notesModel_->suspendBackgroundWork();
    audioPlayer_->pause();
    // This method does not clear the selection, so the next open can load the same note's audio
    // again.
    audioPlayer_->load(std::nullopt);
}

// ---- the selected note -------------------------------------------------------------------------

void MeetingNotesWindowSession::followSelectedDetail() {
    loadAudioForSelectedNote();
    notesModel_->ensureValidSelectedTab(hasAIEnhancement());
}

void MeetingNotesWindowSession::loadAudioForSelectedNote() {
    const std::optional<MeetingNoteDetail>& detail = notesModel_->selectedDetail();
    if (!detail) {
        // A missing detail has two meanings: the note is still loading, or there is none to show.
        // Without this test the player would be emptied during each load.
        if (notesModel_->isLoadingSelectedContent()) {
            audioPlayer_->markPreparing();
        } else {
            audioPlayer_->load(std::nullopt);
        }
        return;
    }
    // The stream wins even when the note also has a local file. If the remote audio, the workspace
    // id or the engine factory is missing, the local file below is used, and without one the
    // player is emptied.
    if (detail->hasRemoteAudio && detail->item.workspaceID && services_.streamPlaybackEngines) {
        audioPlayer_->loadStream(*detail->item.workspaceID, detail->item.duration,
                                 services_.streamPlaybackEngines);
        return;
    }
    audioPlayer_->load(detail->sourceAudioURL ? std::optional<QString>(detail->sourceAudioURL->toLocalFile())
                                              : std::nullopt);
}

// ---- tasks -------------------------------------------------------------------------------------

void MeetingNotesWindowSession::restartOwnerTasks() {
    if (!isOpen_) {
        return;
    }
    const std::optional<QString> owner = currentOwner();
    const QString generation = services_.recordingStatus != nullptr
                                   ? services_.recordingStatus->summaryDiscoveryGeneration().toString()
                                   : QString();
    const QPointer<MeetingNotesWindowSession> self(this);
    // Owner and generation are joined into one key: owner u1 gives "u1:g1" and then "u1:g2" when
    // only the generation changes, which is enough to replace the loop. When signed out, the part
    // before the colon is empty.
    periodicSyncTask_.run(owner.value_or(QString()) + QLatin1Char(':') + generation,
                          [self, owner](CancellationToken token) -> QCoro::Task<void> {
                              return runPeriodicSyncTask(self, owner, std::move(token));
                          });
    // The key is the optional itself, so having no owner is a key of its own. A new generation
    // alone leaves this key as it was.
    ownerTask_.run(owner, [self](CancellationToken token) { return runOwnerTask(self, std::move(token)); });
}

void MeetingNotesWindowSession::followGlobalSearch(bool presented, const QString& query) {
    if (!isOpen_) {
        return;
    }
    // Trimming keeps a stray space from counting as a new query: "plan" and "plan " both give the
    // key "true-plan". Closing the search gives "false-plan", a different key, which also cancels
    // a run that is still waiting.
    const QString trimmed = query.trimmed();
    const QString key =
        (presented ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('-') + trimmed;
    const QPointer<MeetingNotesWindowSession> self(this);
    indexTask_.run(key, [self, presented, trimmed](CancellationToken token) {
        return runIndexTask(self, presented, trimmed, std::move(token));
    });
}

QCoro::Task<void> MeetingNotesWindowSession::runPeriodicSyncTask(QPointer<MeetingNotesWindowSession> self,
                                                                 std::optional<QString> owner,
                                                                 CancellationToken token) {
    MeetingNotesWindowSession* const session = self.data();
    if (session == nullptr) {
        co_return;
    }
    // Uses the owner captured when the task was scheduled, not currentOwner(), so that the loop
    // serves the same owner its key names.
    session->notesModel_->setWorkspaceOwner(owner);
    // Without an owner there is nothing to sync, and background work left from an earlier owner
    // must not go on.
    if (!owner) {
        session->notesModel_->suspendBackgroundWork();
        co_return;
    }
    // The loop ends when the token is cancelled: the owner or the generation changed, or the window closed.
    co_await session->notesModel_->runPeriodicSync(session->services_.recordingStatus, owner, token);
}

// Each step reads the guarded session once into a local pointer, and again after every suspension.
QCoro::Task<void> MeetingNotesWindowSession::runOwnerTask(QPointer<MeetingNotesWindowSession> self,
                                                          CancellationToken token) {
    MeetingNotesWindowSession* session = self.data();
    if (session == nullptr) {
        co_return;
    }
    session->notesModel_->ensureValidSelectedTab(session->hasAIEnhancement());
    // Read once, so the branch stays the same across the awaits below. If the owner changes
    // meanwhile, the cancelled token ends this run and the new key starts another.
    const AccountStatusKind status = session->accountStatus();
    if (status == AccountStatusKind::signedIn) {
        co_await syncWorkspace(self, token);
        session = self.data();
        // Both tests are needed: the pointer is null when the session is gone, while the token is
        // cancelled when the session lives on but the owner changed or the window closed.
        if (session == nullptr || token.isCancelled()) {
            co_return;
        }
        if (ConnectorsModel* connectors = session->services_.connectors) {
            co_await connectors->refresh(token);
        }
        co_return;
    }
    if (status == AccountStatusKind::checking) {
        // Nothing is known about the user yet, so the steps below must not run: they would reset
        // the connectors and send the window back to the local notes.
        co_return;
    }
    // signedOut, awaitingVerification and awaitingEmailCompletion all get here and are treated
    // alike.
    session->skillStore_->showLocalOnlySkills();
    if (RecordingFinalizer* finalizer = session->services_.finalizer) {
        co_await finalizer->refreshServerRecordings();
        session = self.data();
        if (session == nullptr || token.isCancelled()) {
            co_return;
        }
    }
    session->notesModel_->reloadNotes();
    if (ConnectorsModel* connectors = session->services_.connectors) {
        connectors->reset();
    }
    // Emitted last, because directly connected slots run inside the emit: by then the reload has
    // been requested and the connectors are reset, and nothing here uses the session afterwards.
    Q_EMIT session->localNotesRestored();
}

QCoro::Task<void> MeetingNotesWindowSession::syncWorkspace(QPointer<MeetingNotesWindowSession> self,
                                                           CancellationToken token) {
    MeetingNotesWindowSession* session = self.data();
    if (session == nullptr) {
        co_return;
    }
    // Taken before the first suspension and used again for the skills at the end, so the whole
    // pass works for one user even if the account changes midway.
    const std::optional<QString> owner = session->currentOwner();
    session->notesModel_->setWorkspaceOwner(owner);
    co_await session->notesModel_->syncWorkspace();
    session = self.data();
    if (session == nullptr || token.isCancelled()) {
        co_return;
    }
    if (session->services_.workspaceSyncEngine == nullptr) {
        // Only a workspace sync lists the notes again, and the new owner emptied the list: without a
        // workspace the local notes would stay hidden until the next reload.
        session->notesModel_->reloadNotes();
    }
    // Guarded apart from the session, because the finalizer could be destroyed while its own
    // refresh is awaited. If that happens, the pass ends there and the skills are not synchronised
    // either.
    if (const QPointer<RecordingFinalizer> finalizer = session->services_.finalizer) {
        co_await finalizer.data()->refreshServerRecordings();
        RecordingFinalizer* const stillThere = finalizer.data();
        if (self.isNull() || token.isCancelled() || stillThere == nullptr) {
            co_return;
        }
        co_await stillThere->settleRecordingsThatGainedNotes();
        if (self.isNull() || token.isCancelled()) {
            co_return;
        }
    }
    // The finalizer's awaits may have outlasted the session, so the earlier raw pointer cannot be
    // used here without reading it again.
    session = self.data();
    if (session == nullptr) {
        co_return;
    }
    WorkspaceStore* const store = session->services_.workspaceStore;
    WorkspaceSyncEngine* const engine = session->services_.workspaceSyncEngine;
    // Each of the three can be missing: there is no store or engine without a workspace, and no
    // owner when the account holds no user.
    if (owner && store != nullptr && engine != nullptr) {
        // The exception stops here so that runOwnerTask still goes on to refresh the connectors.
        try {
            co_await session->skillStore_->synchronizeWorkspace(*owner, store, engine);
        } catch (...) {
            // The skills catch up at the next synchronisation; the notes are already shown.
        }
    }
}

QCoro::Task<void> MeetingNotesWindowSession::runIndexTask(QPointer<MeetingNotesWindowSession> self,
                                                          bool presented, QString query,
                                                          CancellationToken token) {
    MeetingNotesWindowSession* session = self.data();
    // A run that ends here still has an effect: its new key has already cancelled an earlier run
    // that was waiting out the pause.
    if (session == nullptr || !presented || query.isEmpty()) {
        co_return;
    }
    try {
        // Typing "pl" and then "plan" within 0.15 seconds cancels the first run in its sleep, so
        // only "plan" gets past this point. A sleep that throws ends in the catch without
        // preparing anything.
        co_await session->services_.clock->sleep(kIndexDebounceSeconds, token);
    } catch (...) {
        co_return;
    }
    session = self.data();
    // Covers a cancellation that arrives without the sleep throwing, and a session destroyed
    // during the pause.
    if (session == nullptr || token.isCancelled()) {
        co_return;
    }
    // Counted before the await, so a preparation that is still running or that fails is included.
    ++session->globalSearchIndexRuns_;
    co_await session->notesModel_->prepareGlobalSearchIndex();
}

// ---- skills ------------------------------------------------------------------------------------

void MeetingNotesWindowSession::deliverSkillMutationFailure() {
    AppLogger::ui().error(
        LogLine(u"skills.workspace_delivery_failed").explain(u"offered again at the next sync"));
    // Emitted before the notice centre is tested, so listeners hear of the failure even when there
    // is no centre.
    Q_EMIT skillDeliveryFailed();
    if (services_.noticeCenter == nullptr) {
        return;
    }
    AppNotice notice;
    notice.id = QUuid::createUuid();
    // The id is new for each failure while this key is constant, which lets repeated failures be
    // recognised as the same notice.
    notice.deduplicationKey = QString::fromLatin1(kSkillDeliveryNoticeKey);
    notice.category = AppNoticeCategory::recordingNotice;
    notice.priority = AppNoticePriority::actionable;
    notice.title = localized("nuvra_skill_sync_failed_title");
    notice.message = localized("nuvra_skill_sync_failed_message");
    notice.createdAt = services_.clock->now();
    notice.deliveryChannels = {AppNoticeDeliveryChannel::menuBar};
    services_.noticeCenter->publish(notice);
}

} // namespace corvel
