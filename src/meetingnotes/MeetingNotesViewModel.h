#pragma once

#include "assistant/MeetingDetailTabIndicator.h"
#include "assistant/NuvraConversationContext.h"
#include "assistant/SummaryService.h"
#include "detection/pending/PendingNuvraRequest.h"
#include "foundation/CancellationToken.h"
#include "foundation/TaskHandle.h"
#include "meetingnotes/MeetingNotesConfirmation.h"
#include "meetingnotes/NuvraPromptRunning.h"
#include "meetingnotes/NuvraQuestionAnswering.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/MeetingNoteGroup.h"
#include "notes/MeetingNoteItem.h"
#include "notes/MeetingNotesScope.h"
#include "notes/MeetingNotesStore.h"
#include "notes/ReusablePrompt.h"
#include "notes/workspace/WorkspaceCachedNote.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "transcription/SummaryProviderConfig.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class AsyncClock;
class MeetingNotesWindowModel;
class RecordingStatusModel;
class SerialWorker;
class SummaryDiscoveryBudgets;
class UserDefaults;

// The model behind the meeting-notes window: one list that merges the local note files of the
// current scope with the cached workspace notes, the selected and opened note, the window's
// messages, edits of notes and groups, and the text of the global search. Main thread only.
//
// Every operation that completes later first stores a fresh request id and applies its result only
// while that id is still current, so a late answer never overwrites a newer one. Background work
// holds the model through a QPointer checked after every suspension; releasing the model cancels
// nothing, the work just ends without effect. Note files are read on the global thread pool
// (search texts on a pool of its own at low priority) and written only through the note-file
// worker, so a title rewrite and a move of the same note never interleave.
class MeetingNotesViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<MeetingNoteItem> notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(MeetingNotesScope scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(std::optional<QString> selectedNoteID READ selectedNoteID WRITE setSelectedNoteID NOTIFY
                   selectedNoteIDChanged)
    Q_PROPERTY(
        std::optional<MeetingNoteDetail> selectedDetail READ selectedDetail NOTIFY selectedDetailChanged)
    Q_PROPERTY(bool summaryArrivedUnseen READ summaryArrivedUnseen NOTIFY summaryArrivedUnseenChanged)
    Q_PROPERTY(QString selectedMarkdown READ selectedMarkdown NOTIFY selectedMarkdownChanged)
    Q_PROPERTY(
        MeetingNoteDetailTab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QString reusablePromptDraft READ reusablePromptDraft WRITE setReusablePromptDraft NOTIFY
                   reusablePromptDraftChanged)
    Q_PROPERTY(std::optional<QString> warningMessage READ warningMessage NOTIFY warningMessageChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> titleUpdateError READ titleUpdateError NOTIFY titleUpdateErrorChanged)
    Q_PROPERTY(std::optional<QString> blockedRecordingsFolderPath READ blockedRecordingsFolderPath NOTIFY
                   blockedRecordingsFolderPathChanged)
    Q_PROPERTY(std::optional<QString> reusablePromptErrorMessage READ reusablePromptErrorMessage NOTIFY
                   reusablePromptErrorMessageChanged)
    Q_PROPERTY(std::optional<MeetingNotesConfirmation> pendingConfirmation READ pendingConfirmation WRITE
                   setPendingConfirmation NOTIFY pendingConfirmationChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(
        bool isLoadingSelectedContent READ isLoadingSelectedContent NOTIFY isLoadingSelectedContentChanged)
    Q_PROPERTY(bool isRetryingSummary READ isRetryingSummary NOTIFY isRetryingSummaryChanged)
    Q_PROPERTY(QList<PendingNuvraRequest> nuvraRequests READ nuvraRequests NOTIFY nuvraRequestsChanged)
    Q_PROPERTY(bool isMutatingNote READ isMutatingNote NOTIFY isMutatingNoteChanged)
    Q_PROPERTY(QHash<QString, QString> globalSearchContentByNoteID READ globalSearchContentByNoteID NOTIFY
                   globalSearchContentByNoteIDChanged)
    Q_PROPERTY(QList<MeetingNoteGroup> groups READ groups NOTIFY groupsChanged)

public:
    enum class DetailLoadTrigger { selection, refresh };

    // Reads one note file; called on a pool thread, so it must not touch main-thread state.
    using DetailLoader = std::function<MeetingNoteDetail(const MeetingNotesStore& store, const QString& path,
                                                         DetailLoadTrigger)>;
    using EntitlementRefresher = std::function<QCoro::Task<void>()>;
    // The collaborators, named as the window passes them. `noteFiles`, `defaults` and `clock` are not
    // owned and outlive the model and its tasks; the engine, repository and window model may be
    // absent (no workspace) and are held weakly. The answerers are optional, not owned, and outlive
    // the model and its tasks; with one, its kind of request is answered there instead of by the
    // service, and only when the request names a provider configuration (the app passes none).
    struct Collaborators {
        Collaborators(MeetingNotesStore notesStore, SerialWorker& noteFileWorker,
                      const UserDefaults& appDefaults, const AsyncClock& asyncClock)
            : store(std::move(notesStore))
            , noteFiles(&noteFileWorker)
            , defaults(&appDefaults)
            , clock(&asyncClock) {}

        MeetingNotesStore store;
        SerialWorker* noteFiles = nullptr;
        const UserDefaults* defaults = nullptr;
        WorkspaceSyncEngine* workspaceSyncEngine = nullptr;
        WorkspaceNotesRepository* workspaceNotesRepository = nullptr;
        SummaryService summaryService;
        NuvraQuestionAnswering* questionAnswerer = nullptr;
        NuvraPromptRunning* reusablePromptRunner = nullptr;
        MeetingNotesWindowModel* windowModel = nullptr;
        EntitlementRefresher entitlementRefresher;
        DetailLoader detailLoader; // empty: MeetingNotesStore::loadDetail
        std::optional<QString> workspaceOwnerID;
        double summaryRefreshInterval = 10;
        double summaryRefreshTimeout = 180;
        // The refresh's and the periodic loop's clock: uptime() and sleep(); now() for wall-clock limits.
        const AsyncClock* clock = nullptr;
    };

    explicit MeetingNotesViewModel(Collaborators collaborators, QObject* parent = nullptr);
    ~MeetingNotesViewModel() override;

    // Published state.
    const QList<MeetingNoteItem>& notes() const { return notes_; }
    MeetingNotesScope scope() const { return scope_; }
    const std::optional<QString>& selectedNoteID() const { return selectedNoteID_; }
    const std::optional<MeetingNoteDetail>& selectedDetail() const { return selectedDetail_; }
    bool summaryArrivedUnseen() const { return summaryArrivedUnseen_; }
    const QString& selectedMarkdown() const { return selectedMarkdown_; }
    MeetingNoteDetailTab selectedTab() const { return selectedTab_; }
    const QString& reusablePromptDraft() const { return reusablePromptDraft_; }
    const std::optional<QString>& warningMessage() const { return warningMessage_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // Why the open note's last rename failed, for the note page where it was made; cleared by the next
    // rename and by another selection.
    const std::optional<QString>& titleUpdateError() const { return titleUpdateError_; }
    // The error shown is a failed sync of an account none of whose pulls ever completed: it stands for
    // the empty list, since the account may well have notes that simply never arrived.
    bool showsFirstPullFailure() const { return syncError_.has_value() && errorMessage_ == syncError_; }
    const std::optional<QString>& blockedRecordingsFolderPath() const { return blockedRecordingsFolderPath_; }
    const std::optional<QString>& reusablePromptErrorMessage() const { return reusablePromptErrorMessage_; }
    const std::optional<MeetingNotesConfirmation>& pendingConfirmation() const {
        return pendingConfirmation_;
    }
    bool isLoading() const { return isLoading_; }
    bool isLoadingSelectedContent() const { return isLoadingSelectedContent_; }
    bool isRetryingSummary() const { return isRetryingSummary_; }
    const QList<PendingNuvraRequest>& nuvraRequests() const { return nuvraRequests_; }
    bool isMutatingNote() const { return isMutatingNote_; }
    const QHash<QString, QString>& globalSearchContentByNoteID() const {
        return globalSearchContentByNoteID_;
    }
    const QList<MeetingNoteGroup>& groups() const { return groups_; }

    // Writable by the window. Each runs its observer after every assignment.
    void setScope(MeetingNotesScope scope);
    void setSelectedNoteID(const std::optional<QString>& id);
    void setSelectedTab(MeetingNoteDetailTab tab);
    void setReusablePromptDraft(const QString& draft);
    void setPendingConfirmation(const std::optional<MeetingNotesConfirmation>& confirmation);

    bool automaticallySelectsLatestNote() const { return automaticallySelectsLatestNote_; }
    void setAutomaticallySelectsLatestNote(bool value) { automaticallySelectsLatestNote_ = value; }
    WorkspaceSyncEngine* workspaceSyncEngine() const { return workspaceSyncEngine_; }
    WorkspaceNotesRepository* workspaceNotesRepository() const { return workspaceNotesRepository_; }
    const std::optional<QString>& pendingSelectionPath() const { return pendingSelectionPath_; }
    QUuid activeSelectionRequestID() const { return activeSelectionRequestID_; }
    const QSet<QString>& globallyIndexedNoteIDs() const { return globallyIndexedNoteIDs_; }

    // The row whose id is selectedNoteID.
    std::optional<MeetingNoteItem> selectedNote() const;
    std::optional<MeetingDetailTabIndicator> summaryTabIndicator() const;

    // List (all return at once; the result arrives later). reloadNotes reads everything again, and a
    // reload under way is dropped: it may have read what changed since. loadNotes joins a reload under
    // way instead, for a caller that wants the list shown and knows of no change.
    void reloadNotes();
    void loadNotes();
    void reloadGroups();

    // Selection. `path` may be a file path (symbolic links and "." resolved) or a row id.
    void selectNote(const std::optional<QString>& path);
    void refreshNote(const std::optional<QString>& path);
    QList<MeetingNoteDetailTab> availableTabs(bool hasAIEnhancement) const;
    void ensureValidSelectedTab(bool hasAIEnhancement);

    // Edits of notes. Archive, unarchive and delete of a local file, and delete of a workspace note,
    // first publish a pendingConfirmation; confirmPendingConfirmation performs it.
    void updateSelectedNoteTitle(const QString& newTitle);
    void requestArchive(const MeetingNoteItem& note);
    void requestUnarchive(const MeetingNoteItem& note);
    void requestDelete(const MeetingNoteItem& note);
    void confirmPendingConfirmation();

    // Groups: the published list changes at once, the cache and the service follow.
    std::optional<MeetingNoteGroup> createGroup(const QString& name);
    void renameGroup(const QString& id, const QString& name);
    void moveGroup(const QString& id, const QString& targetID, bool placeAfterTarget);
    void deleteGroup(const QString& id);
    void assign(const MeetingNoteItem& note, const std::optional<QString>& groupID);

    // Assistant requests on the open note: at most one identical request in flight and five active
    // ones; the answer is saved with the note it was asked about, or nowhere once another is open.
    void runReusablePrompt(const ReusablePrompt& prompt,
                           const std::optional<SummaryProviderConfig>& providerConfig);
    void submitAssistantQuestion(const QString& question,
                                 const std::optional<SummaryProviderConfig>& providerConfig);
    void cancelNuvraRequest(const QUuid& id);
    bool hasNuvraTask(const QUuid& id) const { return nuvraTasks_.contains(id); }

    // Global search: fills globalSearchContentByNoteID for the listed notes; nothing to do when the
    // list is the one indexed last.
    QCoro::Task<void> prepareGlobalSearchIndex();
    // Archived for a local file inside the archive folder or a cached workspace note marked archived;
    // active otherwise, and whenever it cannot tell.
    QCoro::Task<MeetingNotesScope> scopeHoldingNote(QString path);

    // Sync. The periodic loop runs until `cancellation` fires (the window's task); the owner change
    // drops every result still on its way and suspends the summary refresh until the loop restarts.
    QCoro::Task<void> runPeriodicSync(RecordingStatusModel* status, std::optional<QString> ownerID,
                                      CancellationToken cancellation);
    void setWorkspaceOwner(const std::optional<QString>& ownerID);
    // Stops the summary refresh until the periodic loop starts again, and drops a selection load
    // still on its way (the window closed, or nobody is signed in).
    void suspendBackgroundWork();
    QCoro::Task<void> syncWorkspace();
    void retryFailedSummary();

    // Clipboard: plain text, only when not blank; a summary as HTML and plain text, always.
    void copyText(const QString& text);
    void copySummary(const QString& markdown);

    // The list of a reload: every local row (only those naming a server note when the list is
    // account-only), a local row taking the list data of the cached note it names, then the cached
    // notes no local row names; sorted in list order. The local rows are taken over, not copied. Pure;
    // any thread (a reload runs it on the pool).
    static QList<MeetingNoteItem> merge(QList<MeetingNoteItem> localNotes,
                                        const QList<WorkspaceCachedNote>& workspaceNotes,
                                        bool listsAccountNotesOnly);

    // A list row for a workspace list record (also used by the hidden-meetings list).
    static MeetingNoteItem workspaceItem(const APINoteSummary& summary, bool isPinnedForOffline);

Q_SIGNALS:
    void notesChanged();
    void scopeChanged();
    void selectedNoteIDChanged();
    void selectedDetailChanged();
    void summaryArrivedUnseenChanged();
    void selectedMarkdownChanged();
    void selectedTabChanged();
    void reusablePromptDraftChanged();
    void warningMessageChanged();
    void errorMessageChanged();
    void titleUpdateErrorChanged();
    void blockedRecordingsFolderPathChanged();
    void reusablePromptErrorMessageChanged();
    void pendingConfirmationChanged();
    void isLoadingChanged();
    void isLoadingSelectedContentChanged();
    void isRetryingSummaryChanged();
    void nuvraRequestsChanged();
    void isMutatingNoteChanged();
    void globalSearchContentByNoteIDChanged();
    void groupsChanged();

private:
    using Self = QPointer<MeetingNotesViewModel>;
    struct ListOutcome;
    struct WorkspaceRows;

    // Setters of published fields: they signal only on a real change.
    void setNotes(const QList<MeetingNoteItem>& notes);
    void setSummaryArrivedUnseen(bool value);
    void setSelectedMarkdown(const QString& markdown);
    void setWarningMessage(const std::optional<QString>& message);
    void setErrorMessage(const std::optional<QString>& message);
    void setTitleUpdateError(const std::optional<QString>& message);
    // Tells a failed rename on the home list and the note page, and logs it.
    void reportRenameFailure(const std::exception_ptr& failure);
    void setBlockedRecordingsFolderPath(const std::optional<QString>& path);
    void setReusablePromptErrorMessage(const std::optional<QString>& message);
    void setIsLoading(bool value);
    void setIsLoadingSelectedContent(bool value);
    void setIsRetryingSummary(bool value);
    void setNuvraRequests(const QList<PendingNuvraRequest>& requests);
    void setIsMutatingNote(bool value);
    void setGlobalSearchContentByNoteID(const QHash<QString, QString>& content);
    void setGroups(const QList<MeetingNoteGroup>& groups);
    // A local group edit: publishes at once and outdates every group reload already under way.
    void publishEditedGroups(const QList<MeetingNoteGroup>& groups);
    // The one way selectedDetail changes: assigns, then noteSummaryArrival with the detail before.
    void showDetail(const std::optional<MeetingNoteDetail>& detail);

    // List.
    void onScopeChanged();
    void onSelectedNoteIDAssigned(const std::optional<QString>& previous);
    void resetConversationState();
    void applyListOutcome(const ListOutcome& outcome);
    void applyPendingSelectionOrReconcile(bool allowsPendingSelection);
    void reconcileSelection();
    void applyReloadError(const std::exception_ptr& error);
    // After a sync that may have changed the cache: a reload under way publishes what it read (the
    // cache before the sync or already after it), and another follows; without one, one starts now.
    void reloadAfterSync();
    // After a user sync: a reload when it may have changed the cache, or when nothing read the current
    // owner's cache yet (the owner changed and emptied the list).
    void reloadAfterUserSync(bool mayHaveChangedCache);
    // The cached notes with each one's own row and order key made: the part of a merge that needs no
    // local row, so a reload makes it on the cache's worker right after the read. Pure; any thread.
    static WorkspaceRows workspaceRows(QList<WorkspaceCachedNote> notes);
    // merge, with the cached notes' part made already.
    static QList<MeetingNoteItem> mergePrepared(QList<MeetingNoteItem> localNotes, WorkspaceRows workspace,
                                                bool listsAccountNotesOnly);
    static QCoro::Task<void> runReload(Self self, QUuid requestID, MeetingNotesStore store,
                                       MeetingNotesScope scope,
                                       QPointer<WorkspaceNotesRepository> repository);
    static QCoro::Task<void> runGroupReload(Self self, QPointer<WorkspaceNotesRepository> repository,
                                            quint64 generation);

    // Selection and detail.
    void loadSelectedContent(bool refreshWorkspace);
    void scheduleSelectionTimeout(bool preservesVisibleDetail, QUuid requestID, QString noteDescription);
    void showReadError(const QString& noteDescription, const QString& errorDescription);
    void applyLoadedDetail(const MeetingNoteDetail& detail, bool startsSummaryRefresh);
    void noteSummaryArrival(const std::optional<MeetingNoteDetail>& previous);
    bool isViewingNote(const QString& normalizedPath) const;
    void syncSelectedMetadata(const MeetingNoteItem& item);
    static QCoro::Task<void> runWorkspaceLoad(Self self, QUuid requestID, MeetingNoteItem item,
                                              bool preservesVisibleDetail);
    static QCoro::Task<void> runLocalLoad(Self self, QUuid requestID, MeetingNoteItem item);
    static QCoro::Task<void> runSelectionTimeout(Self self, CancellationToken token, QUuid requestID,
                                                 bool preservesVisibleDetail, QString noteDescription);
    static QCoro::Task<void> runRefresh(Self self, QString normalizedPath, QString filePath, bool wasViewing);

    // Summary refresh (armed by a loaded workspace detail).
    void updateSummaryRefresh(const MeetingNoteDetail& detail);
    void stopSummaryRefresh();
    static QCoro::Task<void> runPeriodicLoop(Self self, QPointer<RecordingStatusModel> status,
                                             std::optional<QString> ownerID, CancellationToken cancellation);
    static QCoro::Task<void> syncWorkspaceQuietly(Self self, CancellationToken cancellation);
    static QCoro::Task<void> runUserSync(Self self);
    // A failed sync of an account none of whose pulls ever completed: its notes are unknown, so the
    // error stands where the list would say there are none.
    static QCoro::Task<void> reportFirstPullFailure(Self self, QPointer<WorkspaceSyncEngine> engine,
                                                    std::optional<QString> ownerID,
                                                    std::exception_ptr failure);
    void clearSyncError();
    static QCoro::Task<void> runSummaryRefreshDeadline(Self self, QUuid refreshID,
                                                       std::chrono::nanoseconds deadline,
                                                       CancellationToken cancellation);
    static QCoro::Task<void> runSummaryRefreshLoop(Self self, QUuid refreshID, QString key,
                                                   QString workspaceID, std::chrono::nanoseconds deadline,
                                                   CancellationToken cancellation);
    static QCoro::Task<void> runSummaryRetry(Self self, SummaryService service, QString workspaceID);

    // Edits.
    enum class RefreshTarget { none, mainList, hiddenList };
    using NoteAction = std::function<void(const MeetingNotesStore& store, const QString& notePath)>;
    void mutateSelectedNote(const QString& path, const char* errorKey, RefreshTarget target,
                            NoteAction action);
    void refreshList(RefreshTarget target);
    void setArchived(bool archived, const QString& workspaceID);
    void deleteWorkspaceNote(const QString& workspaceID);
    void pushGroup(const MeetingNoteGroup& group, const char* failureKey);
    static QCoro::Task<void> runWorkspaceRename(Self self, QPointer<WorkspaceSyncEngine> engine,
                                                QString workspaceID, QString title, QDateTime updatedAt);
    static QCoro::Task<void> runLocalRename(Self self, MeetingNoteItem note, QString title,
                                            QDateTime updatedAt);
    static QCoro::Task<void> runLocalMutation(Self self, QString path, const char* errorKey,
                                              RefreshTarget target, NoteAction action);
    static QCoro::Task<void> runSetArchived(Self self, QPointer<WorkspaceSyncEngine> engine, bool archived,
                                            QString workspaceID, QDateTime updatedAt);
    static QCoro::Task<void> runWorkspaceDeletion(Self self, QPointer<WorkspaceSyncEngine> engine,
                                                  QString workspaceID, QDateTime updatedAt);

    // Assistant.
    struct NuvraJob;
    std::optional<QString> usableTranscript();
    std::optional<PendingNuvraRequest> startNuvraRequest(const QString& promptTitle, const QString& prompt,
                                                         bool isQuestion, NuvraLatencyPolicy latencyPolicy,
                                                         const std::optional<AssistantSkillColor>& skillColor,
                                                         const QDateTime& contextUpdatedAt);
    void startNuvraTask(NuvraJob job);
    void updateNuvraRequest(const QUuid& id, const std::function<void(PendingNuvraRequest&)>& change);
    QString requireServerNoteID() const;
    void applyNuvraRefresh(const MeetingNoteDetail& detail, const QUrl& noteURL);
    void failNuvraRequest(const QUuid& id, const std::exception_ptr& error);
    static bool answerIsShown(const MeetingNoteDetail& refreshed, const ReusablePromptRun& run,
                              const NuvraJob& job);
    static QCoro::Task<void> runNuvraRequest(Self self, NuvraJob job, CancellationToken token);
    static QCoro::Task<QString> askForAnswer(Self self, NuvraJob job, CancellationToken token);
    static QCoro::Task<MeetingNoteDetail> detailAfterSavingPromptRun(Self self, ReusablePromptRun run,
                                                                     NuvraJob job);

    // Search.
    struct SearchCandidate {
        QString id;
        QString path;
    };
    static QCoro::Task<void> runSearchPreparation(Self self, QUuid requestID, quint64 notesRevision,
                                                  QList<SearchCandidate> candidates, QSet<QString> listed);
    static QCoro::Task<QHash<QString, QString>> workspaceSearchTexts(QHash<QString, APINote> fullNotes,
                                                                     QThreadPool* pool,
                                                                     CancellationToken cancellation);
    static QCoro::Task<QHash<QString, QString>>
    loadLocalGlobalSearchContent(QList<SearchCandidate> candidates, MeetingNotesStore store,
                                 QThreadPool* pool, CancellationToken cancellation);
    static QCoro::Task<MeetingNotesScope> runScopeLookup(Self self, QString path);

    // Texts.
    QString localized(const char* key) const;
    // The key's text with the one argument; `plain` fills it with nothing.
    QString formatted(const char* key, const QString& argument) const;
    QString plain(const char* key) const;
    QString describe(const std::exception_ptr& error) const;

    // Collaborators.
    MeetingNotesStore store_;
    SerialWorker* noteFiles_;
    const UserDefaults* defaults_;
    QPointer<WorkspaceSyncEngine> workspaceSyncEngine_;
    QPointer<WorkspaceNotesRepository> workspaceNotesRepository_;
    SummaryService summaryService_;
    NuvraQuestionAnswering* questionAnswerer_;
    NuvraPromptRunning* reusablePromptRunner_;
    QPointer<MeetingNotesWindowModel> windowModel_;
    EntitlementRefresher entitlementRefresher_;
    DetailLoader detailLoader_;
    const AsyncClock* clock_;

    // Published state.
    QList<MeetingNoteItem> notes_;
    // The local rows' normalised paths as of the last reload, resolved with the list off the main
    // thread, so that finding a row by path does not ask the file system once per row.
    QHash<QUrl, QString> rowPaths_;
    MeetingNotesScope scope_ = MeetingNotesScope::Active;
    std::optional<QString> selectedNoteID_;
    std::optional<MeetingNoteDetail> selectedDetail_;
    bool summaryArrivedUnseen_ = false;
    QString selectedMarkdown_;
    MeetingNoteDetailTab selectedTab_ = MeetingNoteDetailTab::Transcript;
    bool wantsDefaultTab_ = false;
    QString reusablePromptDraft_;
    std::optional<QString> warningMessage_;
    std::optional<QString> errorMessage_;
    std::optional<QString> titleUpdateError_;
    std::optional<QString> blockedRecordingsFolderPath_;
    std::optional<QString> reusablePromptErrorMessage_;
    std::optional<MeetingNotesConfirmation> pendingConfirmation_;
    bool isLoading_ = false;
    bool isLoadingSelectedContent_ = false;
    bool isRetryingSummary_ = false;
    QList<PendingNuvraRequest> nuvraRequests_;
    bool isMutatingNote_ = false;
    QHash<QString, QString> globalSearchContentByNoteID_;
    QList<MeetingNoteGroup> groups_;
    // Moves with each group reload and each local group edit; a reload publishes only if it is still
    // the newest, so a cache read taken before an edit never puts back what the edit changed.
    quint64 groupsGeneration_ = 0;

    // Other state.
    QUuid activeRefreshRequestID_ = QUuid::createUuid();
    // Another reload follows the one under way once that has published.
    bool reloadFollows_ = false;
    // A reload started since the owner was last set: the list shows, or is reading, that owner's cache.
    bool listReadSinceOwnerChange_ = false;
    QUuid activeSelectionRequestID_ = QUuid::createUuid();
    QUuid activeGlobalSearchIndexRequestID_ = QUuid::createUuid();
    QSet<QString> globallyIndexedNoteIDs_;
    // Raised by every real change of notes_. The index remembers the revision whose ids it holds, so
    // asking again for an untouched list costs no walk over the rows.
    quint64 notesRevision_ = 0;
    std::optional<quint64> indexedNotesRevision_;
    QHash<QUuid, TaskHandle<void>> nuvraTasks_;
    TaskHandle<void> summaryRefreshTask_;
    TaskHandle<void> summaryRefreshDeadlineTask_;
    QUuid summaryRefreshRequestID_ = QUuid::createUuid();
    std::optional<QString> summaryRefreshWorkspaceID_;
    SummaryDiscoveryBudgets* summaryRefreshBudgets_;
    std::unique_ptr<SummaryDiscoveryBudgets> ownBudgets_; // only without a window model
    std::optional<QString> summaryRefreshOwnerID_;
    bool summaryRefreshSuspended_ = false;
    double summaryRefreshInterval_;
    double summaryRefreshTimeout_;
    std::optional<QString> pendingSelectionPath_;
    bool automaticallySelectsLatestNote_ = true;
    bool lastPeriodicSyncFailed_ = false;
    // Shown as the error while set; kept across list reloads until a sync succeeds or the owner changes.
    std::optional<QString> syncError_;

    // Search texts are read on a pool of their own at low priority; the destructor stops the reading
    // between two files and lets a thread of the global pool wait for the file in hand.
    CancellationSource searchCancellation_;
    // Cancelled when the model goes: waits nobody else holds (the selection timeout) end with it.
    CancellationSource lifetime_;
    std::unique_ptr<QThreadPool> searchPool_;
};

} // namespace corvel
