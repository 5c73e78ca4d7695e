#pragma once

#include "meetingnotes/MeetingNotesConfirmation.h"
#include "notes/MeetingNoteItem.h"
#include "notes/MeetingNotesStore.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace corvel {

class AsyncClock;
class MeetingNotesWindowModel;
class SerialWorker;
class UserDefaults;
class WorkspaceNotesRepository;
class WorkspaceSyncEngine;

// The model of the hidden meetings card: the meetings hidden from the notes list (the account's
// cached workspace notes marked archived when there is a workspace, else the note files of the
// archive folder), restoring one to the list and deleting one for good.
//
// Listings run on the global pool, moves and trashing on the note-file worker, so they never
// interleave with another edit of the same file. Every listing carries a generation and only the
// newest one sets the rows: a slow listing started before a move or a deletion cannot bring the
// note back. A move or trash and the listing after it are judged apart: a move that succeeded is
// never reported failed because the listing then failed. Work that ends after the model is gone
// changes nothing. Main thread.
class HiddenMeetingsDetailPageModel : public QObject {
    Q_OBJECT

public:
    using NoteOpener = std::function<void(const QUrl&)>;
    // Lists the archive folder (metadata only); runs on a pool thread. Empty: the store's own listing.
    using ArchiveLister = std::function<MeetingNotesLoadResult(const MeetingNotesStore&)>;

    struct Collaborators {
        Collaborators(MeetingNotesStore notesStore, SerialWorker& noteFileWorker,
                      const UserDefaults& appDefaults, const AsyncClock& asyncClock)
            : store(std::move(notesStore))
            , noteFiles(&noteFileWorker)
            , defaults(&appDefaults)
            , clock(&asyncClock) {}

        MeetingNotesStore store;
        // Not owned; outlive the model and its work.
        SerialWorker* noteFiles = nullptr;
        const UserDefaults* defaults = nullptr;
        const AsyncClock* clock = nullptr;
        // Optional, held weakly.
        MeetingNotesWindowModel* windowModel = nullptr;
        WorkspaceNotesRepository* workspaceNotesRepository = nullptr;
        WorkspaceSyncEngine* workspaceSyncEngine = nullptr;
        // Opens a local note file; called only with file addresses.
        NoteOpener noteOpener;
        ArchiveLister archiveLister;
    };

    explicit HiddenMeetingsDetailPageModel(Collaborators collaborators, QObject* parent = nullptr);
    ~HiddenMeetingsDetailPageModel() override;

    const QList<MeetingNoteItem>& notes() const { return notes_; }
    const std::optional<QString>& warningMessage() const { return warningMessage_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& blockedRecordingsFolderPath() const { return blockedRecordingsFolderPath_; }
    const std::optional<MeetingNotesConfirmation>& pendingConfirmation() const {
        return pendingConfirmation_;
    }
    bool isLoading() const { return isLoading_; }
    bool isMutatingNote() const { return isMutatingNote_; }

    void reloadNotes();
    // A workspace note is restored at once; a local note file asks first. A row that is neither (a
    // workspace note with no sync engine) cannot be restored and says so.
    void requestUnarchive(const MeetingNoteItem& note);
    void requestDelete(const MeetingNoteItem& note);
    void confirmPendingConfirmation();
    void cancelPendingConfirmation();
    // Only local note files have a Markdown file the desktop can open.
    static bool canOpenMarkdown(const MeetingNoteItem& note);
    void openMarkdown(const MeetingNoteItem& note) const;

Q_SIGNALS:
    void changed();

private:
    using Self = QPointer<HiddenMeetingsDetailPageModel>;
    using Operation = std::function<void(const MeetingNotesStore&, const QString& notePath)>;
    enum class RefreshTarget { none, mainList };
    struct Listing {
        MeetingNotesLoadResult result;
        std::exception_ptr failure;
    };

    void applyListing(const Listing& listing);
    void applyReloadError(const std::exception_ptr& error);
    void mutate(const QString& notePath, const char* errorKey, RefreshTarget target, Operation operation);
    void deleteWorkspaceNote(const QString& workspaceID);
    void bumpMainList();
    QString formatted(const char* key, const std::exception_ptr& error) const;
    QString plain(const char* key) const;

    static QCoro::Task<Listing> listArchive(MeetingNotesStore store, ArchiveLister lister);
    static QCoro::Task<void> runLocalReload(Self self, quint64 generation, MeetingNotesStore store,
                                            ArchiveLister lister);
    static QCoro::Task<void> runWorkspaceReload(Self self, quint64 generation,
                                                QPointer<WorkspaceNotesRepository> repository);
    static QCoro::Task<void> runMutation(Self self, quint64 generation, QString notePath,
                                         const char* errorKey, RefreshTarget target, Operation operation);
    static QCoro::Task<void> runWorkspaceUnarchive(Self self, QPointer<WorkspaceSyncEngine> engine,
                                                   QString workspaceID, QDateTime updatedAt);
    static QCoro::Task<void> runWorkspaceDeletion(Self self, QPointer<WorkspaceSyncEngine> engine,
                                                  QString workspaceID, QDateTime updatedAt);

    MeetingNotesStore store_;
    SerialWorker* noteFiles_;
    const UserDefaults* defaults_;
    const AsyncClock* clock_;
    QPointer<MeetingNotesWindowModel> windowModel_;
    QPointer<WorkspaceNotesRepository> repository_;
    QPointer<WorkspaceSyncEngine> syncEngine_;
    NoteOpener noteOpener_;
    ArchiveLister lister_;

    // The generation of the newest listing asked for; a listing of an older one is dropped.
    quint64 generation_ = 0;
    QList<MeetingNoteItem> notes_;
    std::optional<QString> warningMessage_;
    std::optional<QString> errorMessage_;
    std::optional<QString> blockedRecordingsFolderPath_;
    std::optional<MeetingNotesConfirmation> pendingConfirmation_;
    bool isLoading_ = false;
    bool isMutatingNote_ = false;
};

} // namespace corvel
