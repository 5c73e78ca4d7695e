/*
 * Builds the callbacks that give services a token, an owner id, a cached note, a workspace
 * refresh, a summary or a calendar match without handing them the models behind these. A builder
 * captures shared or guarded pointers, and the work happens when the returned function is called.
 * Callbacks that wait first copy what they need into locals, because a lambda's captures live in
 * the function object and not in the coroutine's frame. The cache lookups and the owner-bound
 * token check the owner through `signedInOwner` before and after their wait.
 */
#include "app/AppBootstrapClosures.h"

#include "account/AccountModel.h"
#include "account/SessionCoordinator.h"
#include "api/APIError.h"
#include "api/CorvelAPIClient.h"
#include "assistant/SummaryService.h"
#include "detection/calendar/CalendarModel.h"
#include "detection/calendar/MeetingEventMatcher.h"
#include "finalization/RecordingFinalizer.h"
#include "foundation/Text.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceSyncEngine.h"

namespace corvel::AppBootstrapClosures {

// Callers compare the result as an optional: none differs from any actual id, even an empty one,
// so a signed-out account fails an owner check without a separate test.
std::optional<QString> signedInOwner(const QPointer<AccountModel>& account) {
    const AccountModel* const model = account.data();
    if (model == nullptr || model->status().kind() != AccountModel::Status::Kind::signedIn ||
        !model->status().user()) {
        return std::nullopt;
    }
    return model->status().user()->id;
}

TokenProvider validToken(std::shared_ptr<SessionCoordinator> coordinator) {
    return [coordinator = std::move(coordinator)]() -> QCoro::Task<QString> {
        // A QCoro task starts running at once, so this copy is made before the caller gets the
        // task back, and it keeps the session alive even if the function object is destroyed
        // during the wait.
        const std::shared_ptr<SessionCoordinator> session = coordinator;
        co_return co_await session->validAccessToken();
    };
}

TokenProvider refreshedToken(std::shared_ptr<SessionCoordinator> coordinator) {
    return [coordinator = std::move(coordinator)]() -> QCoro::Task<QString> {
        const std::shared_ptr<SessionCoordinator> session = coordinator;
        co_return co_await session->refreshedAccessToken();
    };
}

OptionalTokenProvider optionalToken(std::shared_ptr<SessionCoordinator> coordinator) {
    return [coordinator = std::move(coordinator)]() -> QCoro::Task<std::optional<QString>> {
        const std::shared_ptr<SessionCoordinator> session = coordinator;
        std::optional<QString> token;
        // The wait itself must be inside the `try`, since a failed token request throws when the
        // coroutine resumes.
        try {
            token = co_await session->validAccessToken();
        } catch (...) {
            token = std::nullopt;
        }
        co_return token;
    };
}

TokenProvider sessionOwner(std::shared_ptr<SessionCoordinator> coordinator) {
    return [coordinator = std::move(coordinator)]() -> QCoro::Task<QString> {
        // Nothing here waits, so a reference into the coordinator's state and the capture itself
        // can be used without copies. Adding a `co_await` before the id is read would end that.
        // The throw below reaches the caller when it awaits the task.
        const std::optional<StoredSession>& session = coordinator->state().session();
        if (!session) {
            throw APIError::notAuthenticated();
        }
        co_return session->userID;
    };
}

OwnerTokenProvider ownerBoundToken(QPointer<AccountModel> account,
                                   std::shared_ptr<SessionCoordinator> coordinator) {
    return [account = std::move(account),
            coordinator = std::move(coordinator)](QString ownerID) -> QCoro::Task<QString> {
        // Copied before the wait: the closure may be replaced while this call runs.
        const QPointer<AccountModel> model = account;
        const std::shared_ptr<SessionCoordinator> session = coordinator;
        const QString owner = ownerID;
        if (signedInOwner(model) != owner) {
            throw APIError::notAuthenticated();
        }
        QString token = co_await session->validAccessToken();
        // The token belongs to whoever is signed in when the session answers. If "a" was asked for
        // and "b" signed in during the wait, the first check passed but this one refuses, so b's
        // token is not used for a's data.
        if (signedInOwner(model) != owner) {
            throw APIError::notAuthenticated();
        }
        co_return token;
    };
}

FinalizationStatusLookup finalizationStatusLookup(std::shared_ptr<const CorvelAPIClient> client,
                                                  std::shared_ptr<SessionCoordinator> coordinator) {
    return [client = std::move(client), coordinator = std::move(coordinator)](
               QUuid clientID) -> QCoro::Task<APIRecordingFinalizationStatus> {
        // Both objects are needed across two waits, first for the token and then for the service's
        // answer, so the frame holds its own share of each.
        const std::shared_ptr<const CorvelAPIClient> service = client;
        const std::shared_ptr<SessionCoordinator> session = coordinator;
        const QUuid recording = clientID;
        const QString token = co_await session->validAccessToken();
        co_return co_await service->recordingFinalizationStatus(recording, token);
    };
}

RecordingFinalizationServices::ServerNoteLookup serverNoteLookup(QPointer<AccountModel> account,
                                                                 QPointer<WorkspaceStore> store) {
    return [account = std::move(account),
            store = std::move(store)](QUuid clientID) -> QCoro::Task<std::optional<QString>> {
        const QPointer<AccountModel> model = account;
        const QPointer<WorkspaceStore> cache = store;
        // This owner is fixed for the whole call: it selects the cache rows and is the value the
        // account is compared with afterwards.
        const std::optional<QString> owner = signedInOwner(model);
        WorkspaceStore* const asking = cache.data();
        if (!owner || asking == nullptr) {
            co_return std::nullopt;
        }
        std::optional<QString> noteID;
        try {
            noteID = co_await asking->noteID(*owner, text::uuidText(clientID, text::LetterCase::Lower));
        } catch (...) {
            // A store failure looks the same to the caller as a recording without a cached note.
            co_return std::nullopt;
        }
        // Signing out during the wait leaves none here, which differs from the stored owner, so
        // this one comparison covers both a sign-out and a switch to another account.
        if (signedInOwner(model) != owner) {
            co_return std::nullopt;
        }
        co_return noteID;
    };
}

RecordingFinalizationServices::ServerNoteTitleLookup serverNoteTitleLookup(QPointer<AccountModel> account,
                                                                           QPointer<WorkspaceStore> store) {
    return [account = std::move(account),
            store = std::move(store)](QString noteID) -> QCoro::Task<std::optional<QString>> {
        const QPointer<AccountModel> model = account;
        const QPointer<WorkspaceStore> cache = store;
        const QString id = noteID;
        const std::optional<QString> owner = signedInOwner(model);
        WorkspaceStore* const asking = cache.data();
        if (!owner || asking == nullptr) {
            co_return std::nullopt;
        }
        std::optional<WorkspaceCachedNote> note;
        try {
            note = co_await asking->cachedNote(*owner, id);
        } catch (...) {
            co_return std::nullopt;
        }
        // The note is tested before its title is read below. A cached note with an empty title
        // still yields a value, so callers can tell it from a missing note.
        if (!note || signedInOwner(model) != owner) {
            co_return std::nullopt;
        }
        co_return note->summary.title;
    };
}

RecordingFinalizationServices::WorkspaceRefresher workspaceRefresher(QPointer<WorkspaceSyncEngine> engine) {
    // The inner coroutine is one round of synchronisation and `sharedWorkspaceRefresher` wraps it
    // for its callers. It finishes normally when the engine is gone or the sync fails, so
    // completion does not prove that the workspace is up to date.
    return RecordingFinalizer::sharedWorkspaceRefresher([engine = std::move(engine)]() -> QCoro::Task<void> {
        const QPointer<WorkspaceSyncEngine> guarded = engine;
        WorkspaceSyncEngine* const syncing = guarded.data();
        if (syncing == nullptr) {
            co_return;
        }
        try {
            co_await syncing->sync();
        } catch (...) {
            // A failed refresh is tried again at the next round of whoever asked.
        }
    });
}

RecordingViewModel::ProvisionalSummarizer provisionalSummarizer(const SummaryService& service) {
    // Captured by value because the service is a plain member of the startup record: its address
    // changes when the record is moved, and a reference would then dangle. Each call copies it
    // again to keep it through the wait.
    return [service](QUuid clientID) -> QCoro::Task<std::optional<QString>> {
        const SummaryService summaries = service;
        co_return co_await summaries.preSummary(clientID);
    };
}

RecordingViewModel::ScheduledMeetingProvider scheduledMeetingProvider(QPointer<CalendarModel> calendar) {
    // This one answers directly instead of returning a task, so the calendar cannot go away
    // between the null check and the use of its upcoming events.
    return [calendar = std::move(calendar)](
               const QDateTime& at) -> std::optional<RecordingViewModel::ScheduledMeeting> {
        const CalendarModel* const model = calendar.data();
        if (model == nullptr) {
            return std::nullopt;
        }
        const std::optional<CalendarEvent> event = MeetingEventMatcher::event(at, model->upcoming());
        if (!event) {
            return std::nullopt;
        }
        return RecordingViewModel::ScheduledMeeting{event->title, event->attendeeNames};
    };
}

} // namespace corvel::AppBootstrapClosures
