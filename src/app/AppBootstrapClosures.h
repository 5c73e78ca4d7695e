#pragma once

#include "api/APIRecordingFinalizationStatus.h"
#include "finalization/RecordingFinalizationServices.h"
#include "recording/ActiveRecordingMarker.h"
#include "recording/RecordingViewModel.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class AccountModel;
class CalendarModel;
class CorvelAPIClient;
class SessionCoordinator;
class WorkspaceStore;
class WorkspaceSyncEngine;
struct SummaryService;

// The closures through which the app's services reach the session, the signed-in owner, the
// workspace cache and the calendar. Each reads the account on the main thread; one that waits on
// the cache or the session reads the owner again after the wait, so that a sign-out or an account
// switch meanwhile yields nothing, a stop or `APIError::notAuthenticated` instead of mixing two
// owners' data. Models are held through QPointer: a closure whose model is gone finds nothing.
namespace AppBootstrapClosures {

using TokenProvider = std::function<QCoro::Task<QString>()>;
using OptionalTokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
using OwnerTokenProvider = std::function<QCoro::Task<QString>(QString ownerID)>;
using FinalizationStatusLookup = std::function<QCoro::Task<APIRecordingFinalizationStatus>(QUuid clientID)>;
using RecordingRepairer = RecordingFinalizationServices::RecordingRepairer;

// The signed-in user's id; none in every other status or when the model is gone.
std::optional<QString> signedInOwner(const QPointer<AccountModel>& account);

// The session's valid access token; its errors pass through.
TokenProvider validToken(std::shared_ptr<SessionCoordinator> coordinator);
// A forced refresh's access token.
TokenProvider refreshedToken(std::shared_ptr<SessionCoordinator> coordinator);
// The valid token, or none on any error (the calendar's provider).
OptionalTokenProvider optionalToken(std::shared_ptr<SessionCoordinator> coordinator);
// The session's user id; `APIError::notAuthenticated` while signed out.
TokenProvider sessionOwner(std::shared_ptr<SessionCoordinator> coordinator);
// A token for `ownerID` only: refused with `APIError::notAuthenticated`, without asking the session,
// unless that owner is signed in, and again when another account is signed in once it arrives.
OwnerTokenProvider ownerBoundToken(QPointer<AccountModel> account,
                                   std::shared_ptr<SessionCoordinator> coordinator);
// The valid token, then the service's finalisation status of the recording; errors pass through.
FinalizationStatusLookup finalizationStatusLookup(std::shared_ptr<const CorvelAPIClient> client,
                                                  std::shared_ptr<SessionCoordinator> coordinator);

// The signed-in owner's cached note of a recording (client id in lower case); none while signed
// out (the store is not asked), on a store error, or when the owner changed meanwhile.
RecordingFinalizationServices::ServerNoteLookup serverNoteLookup(QPointer<AccountModel> account,
                                                                 QPointer<WorkspaceStore> store);
// The title of the signed-in owner's cached note; none as above.
RecordingFinalizationServices::ServerNoteTitleLookup serverNoteTitleLookup(QPointer<AccountModel> account,
                                                                           QPointer<WorkspaceStore> store);
// One synchronisation of the workspace shared by every caller while it runs; errors are dropped.
RecordingFinalizationServices::WorkspaceRefresher workspaceRefresher(QPointer<WorkspaceSyncEngine> engine);
// The service's provisional summary of a recording, from a copy of the summary service.
RecordingViewModel::ProvisionalSummarizer provisionalSummarizer(const SummaryService& service);
// The calendar event the matcher picks for a moment among the calendar's upcoming ones.
RecordingViewModel::ScheduledMeetingProvider scheduledMeetingProvider(QPointer<CalendarModel> calendar);

} // namespace AppBootstrapClosures
} // namespace corvel
