#pragma once

#include "api/APINote.h"
#include "foundation/CancellationToken.h"
#include "notes/workspace/WorkspaceCachedGroup.h"
#include "notes/workspace/WorkspaceCachedNote.h"
#include "notes/workspace/WorkspaceStore.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class CorvelAPIClient;

// Hands out the full service note of a workspace note: the cached copy when it can be trusted,
// otherwise the service's (cached on the way), and the cached copy again when the service cannot be
// reached. Main thread; holds no state of its own, everything it keeps lives in the cache.
class WorkspaceNotesRepository : public QObject {
    Q_OBJECT

public:
    using StringProvider = std::function<QCoro::Task<QString>()>;

    // `store` is not owned; the composition root keeps it alive longer than the repository.
    WorkspaceNotesRepository(std::shared_ptr<const CorvelAPIClient> client, WorkspaceStore* store,
                             StringProvider tokenProvider, StringProvider ownerIDProvider,
                             QObject* parent = nullptr);

    // `refresh` asks for the service's copy even when a trusted cached copy exists.
    QCoro::Task<APINote> note(QString id, bool refresh);
    // The local file of the note's audio when the cache holds one; never fails.
    QCoro::Task<std::optional<QString>> cachedPlaybackPath(APINote note);

    // The signed-in owner's cached notes (not deleted, newest start first; list rows only, no full
    // notes) and groups (by position, then name); fail when there is no owner or the cache fails.
    QCoro::Task<QList<WorkspaceCachedNote>> cachedNotes();
    // As cachedNotes, handed to `prepare` on the cache's worker right after the read (see
    // WorkspaceStore::cachedNotes); fails as cachedNotes does, or with what `prepare` throws.
    template <typename Prepare>
    QCoro::Task<std::invoke_result_t<Prepare&, QList<WorkspaceCachedNote>>> cachedNotes(Prepare prepare) {
        const QPointer<WorkspaceStore> store = store_;
        const StringProvider ownerIDProvider = ownerIDProvider_;
        const QString ownerID = co_await ownerIDProvider();
        WorkspaceStore* const cache = store.data();
        if (cache == nullptr) {
            throw CancellationError();
        }
        auto reading = cache->cachedNotes(ownerID, std::move(prepare));
        co_return co_await std::move(reading);
    }
    // The signed-in owner's cached full notes by note id, read without counting as their use; fails
    // as cachedNotes does.
    QCoro::Task<QHash<QString, APINote>> cachedFullNotes();
    QCoro::Task<QList<WorkspaceCachedGroup>> cachedGroups();

    // The audio URL as logged: scheme, host and path only, for a signed URL's query is a credential.
    static QString loggableAudioURL(const std::optional<QUrl>& url);

private:
    std::shared_ptr<const CorvelAPIClient> client_;
    QPointer<WorkspaceStore> store_;
    StringProvider tokenProvider_;
    StringProvider ownerIDProvider_;
};

} // namespace corvel
