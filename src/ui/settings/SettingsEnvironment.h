#pragma once

namespace corvel {

class AccountModel;
class AccountSecurityModel;
class AppPreferencesModel;
class AppUpdater;
class ApplicationActivitySource;
class AsyncClock;
class ConnectorsModel;
class DesktopReduceMotion;
class ExternalURLOpener;
class FreedesktopNotificationCenter;
class MeetingNotesWindowModel;
class PermissionManager;
class PermissionStatusModel;
class RecordingStatusModel;
class RecordingViewModel;
class SerialWorker;
class SystemNotificationController;
class UserDefaults;
class WorkspaceNotesRepository;
class WorkspaceSyncEngine;

// The models and services the settings page and its sections read. None is owned; each outlives the
// page and the builders made over it. A section whose members are null is left out.
struct SettingsEnvironment {
    // The app language, and what most sections store.
    UserDefaults* defaults = nullptr;
    const AsyncClock* clock = nullptr;
    AppPreferencesModel* preferences = nullptr;

    // General: permissions, appearance, updates, hidden meetings, legal links.
    PermissionStatusModel* permissions = nullptr;
    // Asked to read the permissions again when the page is shown.
    PermissionManager* permissionManager = nullptr;
    // Asked to read the recordings folder's state again when the page is shown.
    RecordingViewModel* recording = nullptr;
    AppUpdater* updater = nullptr;
    // Optional: the update section holds an update back while a recording runs.
    RecordingStatusModel* recordingStatus = nullptr;
    // The hidden meetings page: note files are read and written one at a time through the worker.
    SerialWorker* noteFileWorker = nullptr;
    // Optional for the hidden meetings page: the window model, and the workspace's notes.
    MeetingNotesWindowModel* windowModel = nullptr;
    WorkspaceNotesRepository* workspaceNotesRepository = nullptr;
    WorkspaceSyncEngine* workspaceSyncEngine = nullptr;
    ExternalURLOpener* urlOpener = nullptr;

    // Account.
    AccountModel* account = nullptr;
    AccountSecurityModel* accountSecurity = nullptr;

    // Notifications: the app's controller, or without one the desktop's server, over which the page
    // makes a controller of its own (and never starts it).
    SystemNotificationController* systemNotifications = nullptr;
    FreedesktopNotificationCenter* notificationCenter = nullptr;
    // Becoming active again reads the desktop's notification and application state again.
    ApplicationActivitySource* activity = nullptr;

    // Connectors.
    ConnectorsModel* connectors = nullptr;

    // Whether the desktop asks for less motion; without it the pages animate.
    const DesktopReduceMotion* reduceMotion = nullptr;
};

} // namespace corvel
