#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class CorvelAPIClient;
class PendingMeetingsModel;
class SessionCoordinator;
class WorkspaceStore;

// The three hooks through which the pending-meetings model reaches the account's recordings: the
// snapshot of cached service rows, the client ids that already have a cached note, and the
// dismissal that marks the cached row and tells the service. Installed once by the composition root.
namespace PendingMeetingServiceHooks {

// The signed-in account as the hooks see it, asked afresh at every use.
struct Account {
    // The signed-in user's id; nothing when signed out.
    std::function<std::optional<QString>()> userID;
    // This device's id in the stored sign-in session; nothing without one.
    std::function<std::optional<QString>()> deviceID;
    // A valid access token (refreshed when about to expire); throws when signed out.
    std::function<QCoro::Task<QString>()> validAccessToken;
};

// The account of `coordinator`. Not owned: the composition root keeps it alive longer than the
// model.
Account accountOf(SessionCoordinator& coordinator);

// Sets the model's three hooks. The store is held weakly (a hook finds nothing once it is gone);
// the client is shared.
void install(PendingMeetingsModel& model, WorkspaceStore& store,
             std::shared_ptr<const CorvelAPIClient> client, Account account);

} // namespace PendingMeetingServiceHooks
} // namespace corvel
