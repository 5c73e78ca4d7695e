#pragma once

#include "app/AppBootstrapClosures.h"
#include "assistant/SummaryService.h"
#include "foundation/SerialWorker.h"

#include <memory>

namespace corvel {

class AIRequestPolicy;
class AccountModel;
class AccountSecurityModel;
class AppNoticeCenter;
class AppPreferencesModel;
class AppPresentationModel;
class CalendarModel;
class ConnectorsModel;
class CorvelAPIClient;
class CorvelAudioResourceLoader;
class FileAppNoticeInboxStore;
class MeetingDetectionPromptModel;
class MeetingEndedReminderModel;
class MeetingNotesWindowModel;
class NuvraStreaming;
class PendingMeetingsModel;
class PendingNoteWriter;
class PermissionManager;
class PermissionStatusModel;
class RealtimeTranscriptionProviderRegistry;
class RecordingLevelsModel;
class RecordingPreferencesStore;
class RecordingSourceMuteModel;
class RecordingStatusModel;
class RecordingTimerModel;
class RecordingTranscriptModel;
class RecordingsFolderCoordinator;
class TranscriptionSettingsModel;
class WorkspaceNotesRepository;
class WorkspaceStore;
class WorkspaceSyncEngine;

// Every model and service the composition root builds, owned here for the life of the process and
// handed from here to the scenes and the recording view model. Members are declared in the order
// they are built, so each is destroyed before what it was built on (the account before the
// workspace store it clears, the sync engine before that store). Main thread only.
struct AppBootstrap {
    AppBootstrap();
    ~AppBootstrap();
    AppBootstrap(AppBootstrap&&) noexcept;
    AppBootstrap& operator=(AppBootstrap&&) noexcept;

    std::unique_ptr<AppPresentationModel> appPresentationModel;
    // The notice centre's inbox files; none without an Application Support folder.
    std::shared_ptr<FileAppNoticeInboxStore> noticeInboxStore;
    std::unique_ptr<AppNoticeCenter> appNoticeCenter;
    std::unique_ptr<RecordingStatusModel> recordingStatusModel;
    std::unique_ptr<RecordingLevelsModel> recordingLevelsModel;
    std::unique_ptr<RecordingTimerModel> recordingTimerModel;
    std::unique_ptr<RecordingTranscriptModel> recordingTranscriptModel;
    std::unique_ptr<RecordingSourceMuteModel> recordingSourceMuteModel;
    std::unique_ptr<PermissionStatusModel> permissionStatusModel;
    std::unique_ptr<AppPreferencesModel> appPreferencesModel;
    std::unique_ptr<MeetingDetectionPromptModel> meetingDetectionPromptModel;
    std::unique_ptr<MeetingEndedReminderModel> meetingEndedReminderModel;
    std::unique_ptr<TranscriptionSettingsModel> transcriptionSettingsModel;
    std::unique_ptr<MeetingNotesWindowModel> meetingNotesWindowModel;
    std::unique_ptr<WorkspaceStore> workspaceStore;
    std::unique_ptr<AccountModel> accountModel;
    std::unique_ptr<ConnectorsModel> connectorsModel;
    std::unique_ptr<AccountSecurityModel> accountSecurityModel;
    std::unique_ptr<CalendarModel> calendarModel;
    std::unique_ptr<WorkspaceSyncEngine> workspaceSyncEngine;
    std::unique_ptr<WorkspaceNotesRepository> workspaceNotesRepository;
    std::shared_ptr<AIRequestPolicy> aiRequestPolicy;
    std::unique_ptr<NuvraStreaming> nuvraService;
    SummaryService summaryService;
    // The note files' worker: the pending-note writer's, shared with the notes view model.
    std::unique_ptr<SerialWorker> noteFiles;
    std::unique_ptr<PendingNoteWriter> pendingNoteWriter;
    // The loader's own client, which it refers to and does not own.
    std::shared_ptr<const CorvelAPIClient> audioResourceClient;
    std::unique_ptr<CorvelAudioResourceLoader> audioResourceLoader;
    std::unique_ptr<PendingMeetingsModel> pendingMeetingsModel;
    AppBootstrapClosures::FinalizationStatusLookup recordingFinalizationStatusLookup;
    AppBootstrapClosures::RecordingRepairer recordingRepairer;
    std::unique_ptr<RealtimeTranscriptionProviderRegistry> realtimeTranscriptionProviders;

    // The factory's own objects, not owned: the app keeps them alive longer than this record.
    PermissionManager* permissionManager = nullptr;
    RecordingPreferencesStore* preferencesStore = nullptr;
    RecordingsFolderCoordinator* recordingsFolderCoordinator = nullptr;
};

} // namespace corvel
