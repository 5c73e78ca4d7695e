/*
 * Connects the pending-meetings model to the workspace cache and the service through three
 * coroutines. Each takes its store pointer, account and arguments by value, so a suspended one
 * does not depend on the lambda that started it. After a suspension the account or the store may
 * have changed, so the code asks for them again before relying on them. Cache failures are
 * absorbed; a failed dismissal at the service is logged.
 */
#include "detection/pending/PendingMeetingServiceHooks.h"

#include "account/SessionCoordinator.h"
#include "api/CorvelAPIClient.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/AppLogger.h"
#include "foundation/Text.h"
#include "notes/workspace/WorkspaceStore.h"

#include <QPointer>

#include <exception>

namespace corvel::PendingMeetingServiceHooks {
namespace {

// Rethrows to reach the exception's own text. `failure` must hold an exception: rethrowing an
// empty pointer is undefined.
QString describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<std::optional<RecordingSnapshot>> snapshot(QPointer<WorkspaceStore> store, Account account) {
    const std::optional<QString> owner = account.userID();
    WorkspaceStore* const cache = store.data();
    if (!owner || cache == nullptr) {
        co_return std::nullopt;
    }
    QList<APIRecordingItem> rows;
    try {
        rows = co_await cache->cachedRecordings(*owner);
    } catch (...) {
        // An unreadable cache lists nothing rather than failing the merge.
        rows.clear();
    }
    // The rows were read for `owner`. If another user is signed in by now, or nobody, returning
    // nothing keeps one account's rows from being shown under another.
    if (account.userID() != owner) {
        co_return std::nullopt;
    }
    co_return RecordingSnapshot{*owner, account.deviceID(), rows};
}

QCoro::Task<QSet<QUuid>> notedClientIDs(QPointer<WorkspaceStore> store, Account account,
                                        QList<QUuid> clientIDs) {
    QSet<QUuid> noted;
    const std::optional<QString> owner = account.userID();
    if (!owner) {
        co_return noted;
    }
    for (const QUuid& clientID : clientIDs) {
        // Fetched again on each pass because the store may be destroyed while a lookup is
        // suspended. The ids found up to then are still returned.
        WorkspaceStore* const cache = store.data();
        if (cache == nullptr) {
            break;
        }
        try {
            if (co_await cache->noteID(*owner, text::uuidText(clientID, text::LetterCase::Lower))) {
                noted.insert(clientID);
            }
        } catch (...) {
            // This id is left out; the others are still asked.
        }
    }
    co_return noted;
}

QCoro::Task<void> dismiss(QPointer<WorkspaceStore> store, std::shared_ptr<const CorvelAPIClient> client,
                          Account account, QUuid clientID, std::optional<QString> givenOwner,
                          CancellationToken cancellation) {
    // The owner given by the caller comes first, so the dismissal stays tied to the account the
    // recording was listed under. The signed-in user stands in only when none was given.
    const std::optional<QString> owner = givenOwner ? givenOwner : account.userID();
    if (!owner) {
        co_return;
    }
    if (WorkspaceStore* const cache = store.data()) {
        try {
            co_await cache->dismissCachedRecording(*owner, clientID);
        } catch (...) {
            // The service is still told below; the local mark is only a cache.
        }
    }
    if (cancellation.isCancelled() || account.userID() != owner) {
        // The model went away, or signed out, or someone else signed in: never use another
        // account's token.
        co_return;
    }
    std::exception_ptr failure;
    try {
        const QString token = co_await account.validAccessToken();
        // Stops before the request if cancellation came during the token fetch. The exception
        // lands in the catch below, and the check before the logging keeps it out of the log.
        cancellation.throwIfCancelled();
        // The account may have changed while the token was fetched (a refresh can take a while):
        // the token is then another account's, and the recording is not theirs to dismiss.
        if (account.userID() != owner) {
            co_return;
        }
        co_await client->dismissRecording(clientID, token, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure after cancellation is expected and not reported. Other failures end here in the
    // log, so the caller sees the dismissal complete either way.
    if (failure && !cancellation.isCancelled()) {
        AppLogger::lifecycle().error(
            LogLine(u"recording.dismiss_sync_failed")
                .field(u"client_id", text::uuidText(clientID, text::LetterCase::Lower))
                .field(u"error", describe(failure)));
    }
}

} // namespace

// The functions capture the coordinator by reference and read its session at each call, so a
// copied Account still follows sign-in and sign-out. It must not be used after the coordinator is
// gone.
Account accountOf(SessionCoordinator& coordinator) {
    Account account;
    account.userID = [&coordinator]() -> std::optional<QString> {
        const auto& session = coordinator.currentSession();
        // An empty user id counts as signed out, so it never becomes an owner key. The device id
        // below needs only a stored session, not a signed-in state.
        if (!coordinator.isSignedIn() || !session || session->userID.isEmpty()) {
            return std::nullopt;
        }
        return session->userID;
    };
    account.deviceID = [&coordinator]() -> std::optional<QString> {
        const auto& session = coordinator.currentSession();
        if (!session || session->deviceID.isEmpty()) {
            return std::nullopt;
        }
        return session->deviceID;
    };
    account.validAccessToken = [&coordinator] { return coordinator.validAccessToken(); };
    return account;
}

void install(PendingMeetingsModel& model, WorkspaceStore& store,
             std::shared_ptr<const CorvelAPIClient> client, Account account) {
    // The lambdas hold this weak pointer and their own copies of the account, so installing the
    // hooks does not extend the store's life.
    const QPointer<WorkspaceStore> weakStore(&store);
    model.setRecordingSnapshotProvider([weakStore, account] { return snapshot(weakStore, account); });
    model.setNotedClientIDsProvider([weakStore, account](QList<QUuid> ids) {
        return notedClientIDs(weakStore, account, std::move(ids));
    });
    model.setRecordingDismissal([weakStore, client, account](QUuid clientID, std::optional<QString> owner,
                                                             CancellationToken cancellation) {
        return dismiss(weakStore, client, account, clientID, std::move(owner), std::move(cancellation));
    });
}

} // namespace corvel::PendingMeetingServiceHooks
