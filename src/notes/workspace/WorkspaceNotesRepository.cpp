/*
 * Answers note requests from the store's cache first and from the service second, always under the
 * owner ID that the provider returns. The coroutines copy the members they need before their first
 * suspension and go on with those copies, so they do not depend on the repository staying alive.
 * The store is not owned and may go away during any wait, so its pointer is tested again before
 * each use. Only note() contacts the service, and it writes what it fetched back into the cache.
 */
#include "notes/workspace/WorkspaceNotesRepository.h"

#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/CancellationToken.h"
#include "notes/workspace/WorkspaceStore.h"

namespace corvel {

namespace {

// Called afresh after each suspension, because the store can be destroyed while a coroutine waits.
// A vanished store then ends the call as a cancellation. Use the reference for the immediate call
// only and never keep it across a co_await.
WorkspaceStore& require(const QPointer<WorkspaceStore>& store) {
    if (!store)
        throw CancellationError();
    return *store;
}

} // namespace

WorkspaceNotesRepository::WorkspaceNotesRepository(std::shared_ptr<const CorvelAPIClient> client,
                                                   WorkspaceStore* store, StringProvider tokenProvider,
                                                   StringProvider ownerIDProvider, QObject* parent)
    : QObject(parent)
    , client_(std::move(client))
    , store_(store)
    , tokenProvider_(std::move(tokenProvider))
    , ownerIDProvider_(std::move(ownerIDProvider)) {}

QString WorkspaceNotesRepository::loggableAudioURL(const std::optional<QUrl>& url) {
    if (!url)
        return QStringLiteral("none");
    return url->adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QCoro::Task<APINote> WorkspaceNotesRepository::note(QString id, bool refresh) {
    // Copies first: nothing of the repository is touched after the first suspension.
    const auto client = client_;
    const QPointer<WorkspaceStore> store = store_;
    const StringProvider tokenProvider = tokenProvider_;
    const StringProvider ownerIDProvider = ownerIDProvider_;

    const QString ownerID = co_await ownerIDProvider();
    const std::optional<WorkspaceCachedNote> cached = co_await require(store).cachedNote(ownerID, id);
    const std::optional<APINote> cachedFull = cached ? cached->fullNote : std::nullopt;
    // The list row and the full note are stored separately and can disagree. If the row reports a
    // summary but the cached full note has none, true != false and the note is fetched again. An
    // unknown hasSummary counts as false.
    const bool rowHasSummary = cached && cached->summary.hasSummary.value_or(false);
    const bool fullHasSummary = cachedFull && cachedFull->summary.has_value();
    if (!refresh && cached && cachedFull && rowHasSummary == fullHasSummary)
        co_return *cachedFull;

    // Keeps the original exception so that it can be rethrown unchanged once it is known that
    // there is no cached copy to return.
    std::exception_ptr failure;
    try {
        const QString token = co_await tokenProvider();
        APINote fetched = co_await client->note(id, token);
        AppLogger::network().info(
            QStringLiteral("note.audio_metadata note_id=%1 audio_url=%2 audio_format=%3")
                .arg(fetched.id, loggableAudioURL(fetched.audioURL),
                     fetched.audioFormat ? apiAudioFormatRawValue(*fetched.audioFormat)
                                         : QStringLiteral("none")));
        co_await require(store).cacheFullNote(ownerID, fetched);
        co_return fetched;
    } catch (...) {
        failure = std::current_exception();
    }
    // Applies to refresh calls and to copies whose summary disagreed too, so a caller may receive
    // an older note without being told of the failure.
    if (cachedFull)
        co_return *cachedFull;
    std::rethrow_exception(failure);
}

// A note without an audio URL is answered before the owner or the cache is asked. A missing owner,
// a vanished store and a cache error all come back as nullopt.
QCoro::Task<std::optional<QString>> WorkspaceNotesRepository::cachedPlaybackPath(APINote note) {
    if (!note.audioURL)
        co_return std::nullopt;
    const QPointer<WorkspaceStore> store = store_;
    const StringProvider ownerIDProvider = ownerIDProvider_;
    try {
        const QString ownerID = co_await ownerIDProvider();
        std::optional<QString> path = co_await require(store).cachedAudioPath(ownerID, note.id);
        co_return path;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Passes an identity function to the template overload, so both forms share one path.
QCoro::Task<QList<WorkspaceCachedNote>> WorkspaceNotesRepository::cachedNotes() {
    return cachedNotes([](QList<WorkspaceCachedNote> notes) { return notes; });
}

QCoro::Task<QHash<QString, APINote>> WorkspaceNotesRepository::cachedFullNotes() {
    const QPointer<WorkspaceStore> store = store_;
    const StringProvider ownerIDProvider = ownerIDProvider_;
    const QString ownerID = co_await ownerIDProvider();
    QHash<QString, APINote> notes = co_await require(store).cachedFullNotes(ownerID);
    co_return notes;
}

QCoro::Task<QList<WorkspaceCachedGroup>> WorkspaceNotesRepository::cachedGroups() {
    const QPointer<WorkspaceStore> store = store_;
    const StringProvider ownerIDProvider = ownerIDProvider_;
    const QString ownerID = co_await ownerIDProvider();
    QList<WorkspaceCachedGroup> groups = co_await require(store).cachedGroups(ownerID);
    co_return groups;
}

} // namespace corvel
