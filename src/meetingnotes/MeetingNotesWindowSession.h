#pragma once

#include "assistant/SummaryService.h"
#include "foundation/KeyedTask.h"
#include "notes/NotePlaybackEngine.h"
#include "notices/AccountStatusKind.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class AccountModel;
class AppNoticeCenter;
class AsyncClock;
class ConnectorsModel;
class MeetingNoteAudioPlayer;
class MeetingNotesViewModel;
class MeetingNotesWindowModel;
class NuvraSkillStore;
class RecordingFinalizer;
class RecordingStatusModel;
class SerialWorker;
class UserDefaults;
class WorkspaceNotesRepository;
class WorkspaceStore;
class WorkspaceSyncEngine;

// What one meeting-notes window works with, apart from its widgets: the notes view model, the audio
// player and the skill store it makes for itself, and the work that runs while the window is open.
// Opened, it starts the account, keeps the workspace in step with the signed-in owner (the periodic
// sync, then a workspace sync, the finaliser's server recordings, the recordings that gained notes, the
// skills), prepares the global-search index for a query, and follows the window model's refresh and
// reload requests; closed or destroyed, all of that stops. Each window gets one from the composition
// root and drops it with itself; the window tells it when the account changed, once it shows the
// change. Main thread.
class MeetingNotesWindowSession : public QObject {
    Q_OBJECT

public:
    // The few objects the session uses. None is owned; each outlives the session. `noteFileWorker`,
    // `defaults` and `clock` are required, the others may be null (or empty): the feature is absent.
    struct Services {
        SerialWorker* noteFileWorker = nullptr;
        UserDefaults* defaults = nullptr;
        const AsyncClock* clock = nullptr;
        AccountModel* account = nullptr;
        RecordingStatusModel* recordingStatus = nullptr;
        MeetingNotesWindowModel* windowModel = nullptr;
        RecordingFinalizer* finalizer = nullptr;
        ConnectorsModel* connectors = nullptr;
        // Where a skill change that could not reach the workspace is told.
        AppNoticeCenter* noticeCenter = nullptr;
        // All three absent when no workspace is configured.
        WorkspaceStore* workspaceStore = nullptr;
        WorkspaceSyncEngine* workspaceSyncEngine = nullptr;
        WorkspaceNotesRepository* workspaceNotesRepository = nullptr;
        SummaryService summaryService;
        // Where the skill store keeps its files; empty: the store's default location.
        std::function<QString()> skillStoreLocation;
        // New engines for the audio player: a local recording file, and a note's audio streamed from
        // the service.
        NotePlaybackEngine::Factory localPlaybackEngines;
        NotePlaybackEngine::Factory streamPlaybackEngines;
    };

    explicit MeetingNotesWindowSession(Services services, QObject* parent = nullptr);
    ~MeetingNotesWindowSession() override;

    MeetingNotesViewModel& notesModel() const { return *notesModel_; }
    MeetingNoteAudioPlayer& audioPlayer() const { return *audioPlayer_; }
    NuvraSkillStore& skillStore() const { return *skillStore_; }

    // The signed-in user's id, the workspace owner; none while nobody is signed in.
    std::optional<QString> currentOwner() const;
    // The assistant, the summary tab and the server's notes come with a signed-in account.
    bool hasAIEnhancement() const;
    AccountStatusKind accountStatus() const;

    // The window opened: the owner is handed to the notes, `takeRequests` lets the window act on what
    // was asked of it while it was closed, then the selected note's audio loads and the account and
    // the owner's work start.
    void open(const std::function<void()>& takeRequests);
    // The window closed: every task stops, the notes' background work pauses, the audio is let go.
    void close();
    bool isOpen() const { return isOpen_; }
    // The account's status changed and the window shows it: while open, the new owner is handed to the
    // notes, `takeSelection` lets the window take a selection that waited for it, then the owner's work
    // starts again. Closed, nothing happens.
    void followAccount(const std::function<void()>& takeSelection);

    // The selected note changed: its audio loads (or is let go) and its tab stays one it offers.
    void followSelectedDetail();
    // Loads the selected note's audio: its file, its stream from the service, or the preparing state
    // while the note loads.
    void loadAudioForSelectedNote();
    // The global search shows `query` (or is closed): once the typing pauses, the index is prepared.
    void followGlobalSearch(bool presented, const QString& query);
    // Index preparations started so far (the pause ran out with a query).
    int globalSearchIndexRuns() const { return globalSearchIndexRuns_; }

Q_SIGNALS:
    // Nobody is signed in any more and the local notes are listed again: the window goes back to them.
    void localNotesRestored();
    // A skill change could not be delivered to the workspace; the store will offer it again.
    void skillDeliveryFailed();

private:
    void wire();
    void restartOwnerTasks();
    void deliverSkillMutationFailure();
    QString localized(const char* key) const;
    static QCoro::Task<void> runPeriodicSyncTask(QPointer<MeetingNotesWindowSession> self,
                                                 std::optional<QString> owner, CancellationToken token);
    static QCoro::Task<void> runOwnerTask(QPointer<MeetingNotesWindowSession> self, CancellationToken token);
    static QCoro::Task<void> syncWorkspace(QPointer<MeetingNotesWindowSession> self, CancellationToken token);
    static QCoro::Task<void> runIndexTask(QPointer<MeetingNotesWindowSession> self, bool presented,
                                          QString query, CancellationToken token);

    Services services_;
    std::unique_ptr<MeetingNotesViewModel> notesModel_;
    std::unique_ptr<MeetingNoteAudioPlayer> audioPlayer_;
    std::unique_ptr<NuvraSkillStore> skillStore_;
    bool isOpen_ = false;
    int globalSearchIndexRuns_ = 0;

    // Tasks tied to the open window.
    KeyedTask<QString> periodicSyncTask_;
    KeyedTask<int> accountStartTask_;
    KeyedTask<std::optional<QString>> ownerTask_;
    KeyedTask<QString> indexTask_;
};

} // namespace corvel
