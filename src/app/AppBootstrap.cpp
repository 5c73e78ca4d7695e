/*
 * Defines the construction, destruction and moves of the startup record at a point where the
 * models' full headers are included. The record's header only forward-declares those models, and a
 * `std::unique_ptr` member needs the complete class wherever it may delete its object, so these
 * defaults cannot move into the header.
 */
#include "app/AppBootstrap.h"

#include "account/AccountModel.h"
#include "account/AccountSecurityModel.h"
#include "api/CorvelAPIClient.h"
#include "assistant/AIRequestPolicy.h"
#include "assistant/NuvraStreaming.h"
#include "audio/PermissionStatusModel.h"
#include "audio/RecordingLevelsModel.h"
#include "audio/RecordingSourceMuteModel.h"
#include "detection/MeetingDetectionPromptModel.h"
#include "detection/MeetingEndedReminderModel.h"
#include "detection/calendar/CalendarModel.h"
#include "detection/connectors/ConnectorsModel.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "notes/CorvelAudioResourceLoader.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/PendingNoteWriter.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "notices/AppNoticeCenter.h"
#include "notices/AppPreferencesModel.h"
#include "notices/AppPresentationModel.h"
#include "notices/FileAppNoticeInboxStore.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "transcription/RealtimeTranscriptionProviderRegistry.h"
#include "transcription/RecordingTranscriptModel.h"
#include "transcription/TranscriptionSettingsModel.h"

namespace corvel {

AppBootstrap::AppBootstrap() = default;
AppBootstrap::~AppBootstrap() = default;
// A move hands over the pointers and leaves the models at their addresses, so references between
// models stay valid.
AppBootstrap::AppBootstrap(AppBootstrap&&) noexcept = default;
AppBootstrap& AppBootstrap::operator=(AppBootstrap&&) noexcept = default;

} // namespace corvel
