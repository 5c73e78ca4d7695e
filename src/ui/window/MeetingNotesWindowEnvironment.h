#pragma once

#include "assistant/SummaryService.h"
#include "meetingnotes/MeetingNotesWindowSession.h"
#include "notes/NotePlaybackEngine.h"

#include <QString>

#include <functional>

namespace corvel {

class AccountModel;
class AccountSecurityModel;
class Announcer;
class AppNoticeCenter;
class AppPreferencesModel;
class AppUpdater;
class ApplicationActivitySource;
class AsyncClock;
class CalendarModel;
class DesktopReduceMotion;
class ConnectorsModel;
class ExternalURLOpener;
class FreedesktopNotificationCenter;
class MeetingDetectionController;
class MeetingNotesWindowModel;
class PendingMeetingsModel;
class PermissionManager;
class PermissionStatusModel;
class RecordingFinalizer;
class RecordingSourceMuteModel;
class RecordingStatusModel;
class RecordingTimerModel;
class RecordingTranscriptModel;
class RecordingViewModel;
class RecordingsFolderCoordinator;
class SerialWorker;
class SystemNotificationController;
class TranscriptionSettingsModel;
class UserDefaults;
class WorkspaceNotesRepository;
class WorkspaceStore;
class WorkspaceSyncEngine;

// Everything a meeting-notes window takes from the composition root: the app's models its panes
// observe, the collaborators of the models each window makes for itself (notes view model, audio
// player, skill store), and the platform services its views call. The composition root fills one and
// hands it to every window it opens; a window copies it.
//
// None of the pointers is owned. The composition root keeps each alive longer than any window, so a
// window and the work it starts may hold them for the window's lifetime. Members marked optional may
// be null (or empty); a window treats a null optional member as the feature being absent.
struct MeetingNotesWindowEnvironment {
    // What a window's session is made with: the collaborators below and the models it follows.
    MeetingNotesWindowSession::Services sessionServices() const;

    // Models the panes observe.
    MeetingNotesWindowModel* windowModel = nullptr;
    PendingMeetingsModel* pendingMeetings = nullptr;
    TranscriptionSettingsModel* transcription = nullptr;
    AccountModel* account = nullptr;
    AccountSecurityModel* accountSecurity = nullptr;
    RecordingStatusModel* recordingStatus = nullptr;
    RecordingTimerModel* recordingTimer = nullptr;
    // The running recording's live transcript, shown on the page of a meeting in progress.
    RecordingTranscriptModel* recordingTranscript = nullptr;
    RecordingSourceMuteModel* sourceMutes = nullptr;
    PermissionStatusModel* permissions = nullptr;
    AppPreferencesModel* preferences = nullptr;
    AppNoticeCenter* noticeCenter = nullptr;
    ConnectorsModel* connectors = nullptr;
    CalendarModel* calendar = nullptr;

    // Services the panes act through.
    RecordingViewModel* recording = nullptr;
    PermissionManager* permissionManager = nullptr;
    RecordingsFolderCoordinator* recordingsFolder = nullptr;
    // Pending meetings: dismissing them and their assistant requests.
    RecordingFinalizer* finalizer = nullptr;
    // The concrete controller: "not now" and turning detection off for an app reach it directly.
    MeetingDetectionController* detection = nullptr;
    AppUpdater* updater = nullptr;
    // Optional: with none, the panes that would offer notifications hide that offer.
    SystemNotificationController* systemNotifications = nullptr;
    // The desktop's notification server as the app reaches it; a page that has no controller makes
    // one of its own over it (and never starts it). Optional.
    FreedesktopNotificationCenter* notificationCenter = nullptr;

    // Collaborators of the models each window makes. `defaults` holds the app language and the
    // recordings folder; every note-file write goes through `noteFileWorker`, one at a time.
    SerialWorker* noteFileWorker = nullptr;
    UserDefaults* defaults = nullptr;
    const AsyncClock* clock = nullptr;
    // Optional: all three absent when no workspace is configured.
    WorkspaceStore* workspaceStore = nullptr;
    WorkspaceSyncEngine* workspaceSyncEngine = nullptr;
    WorkspaceNotesRepository* workspaceNotesRepository = nullptr;
    // Shared with the finaliser: same client and providers.
    SummaryService summaryService;
    // Where the window's skill store keeps its files; empty: the store's default location.
    std::function<QString()> skillStoreLocation;

    // Each call makes a new engine for a window's audio player: one that plays a local recording
    // file, and one that streams a note's audio from the service.
    NotePlaybackEngine::Factory localPlaybackEngines;
    NotePlaybackEngine::Factory streamPlaybackEngines;

    // Platform.
    // Speaks through the open window's accessible status label.
    Announcer* announcer = nullptr;
    // Becoming active again refreshes permissions, notifications and the installed meeting apps.
    ApplicationActivitySource* activity = nullptr;
    ExternalURLOpener* urlOpener = nullptr;
    // Optional: whether the desktop asks for less motion; without it panes slide.
    const DesktopReduceMotion* reduceMotion = nullptr;
};

} // namespace corvel
