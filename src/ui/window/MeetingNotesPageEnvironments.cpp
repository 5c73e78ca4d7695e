/*
 * Derives each page's record from the one window record by assigning members one after another.
 * Each function starts from a default-constructed record, fills in what that page gets and returns
 * it by value; the window's record is only read and no state is kept between calls. A member with
 * no assignment here stays at its default, so a page that needs something new gets it only once a
 * line is added to its function.
 */
#include "ui/window/MeetingNotesPageEnvironments.h"

#include "ui/window/MeetingNotesWindowEnvironment.h"

namespace corvel::MeetingNotesPageEnvironments {

// Besides the defaults, clock, motion setting and URL opener that all four functions pass on, this
// one alone hands out the announcer and the playback engines.
MeetingNoteDetailEnvironment detail(const MeetingNotesWindowEnvironment& window) {
    MeetingNoteDetailEnvironment detail;
    detail.defaults = window.defaults;
    detail.clock = window.clock;
    detail.reduceMotion = window.reduceMotion;
    detail.urlOpener = window.urlOpener;
    detail.announcer = window.announcer;
    detail.localPlaybackEngines = window.localPlaybackEngines;
    return detail;
}

// Takes `recordingStatus` and `recordingTimer` but not `recording`, so the sidebar's record
// carries no way to reach that member.
MeetingNotesNavigationSidebar::Environment sidebar(const MeetingNotesWindowEnvironment& window) {
    MeetingNotesNavigationSidebar::Environment sidebar;
    sidebar.defaults = window.defaults;
    sidebar.clock = window.clock;
    sidebar.account = window.account;
    sidebar.recordingStatus = window.recordingStatus;
    sidebar.recordingTimer = window.recordingTimer;
    sidebar.permissions = window.permissions;
    sidebar.pendingMeetings = window.pendingMeetings;
    sidebar.noticeCenter = window.noticeCenter;
    sidebar.updater = window.updater;
    sidebar.detection = window.detection;
    sidebar.activity = window.activity;
    sidebar.urlOpener = window.urlOpener;
    sidebar.reduceMotion = window.reduceMotion;
    return sidebar;
}

// `permissions` and `permissionManager`, like `recording` and `recordingStatus`, are separate
// members, and assigning one does not bring the other.
SettingsEnvironment settings(const MeetingNotesWindowEnvironment& window) {
    SettingsEnvironment settings;
    settings.defaults = window.defaults;
    settings.clock = window.clock;
    settings.preferences = window.preferences;
    settings.permissions = window.permissions;
    settings.permissionManager = window.permissionManager;
    settings.recording = window.recording;
    settings.updater = window.updater;
    settings.recordingStatus = window.recordingStatus;
    settings.noteFileWorker = window.noteFileWorker;
    settings.windowModel = window.windowModel;
    settings.workspaceNotesRepository = window.workspaceNotesRepository;
    settings.workspaceSyncEngine = window.workspaceSyncEngine;
    settings.urlOpener = window.urlOpener;
    settings.account = window.account;
    settings.accountSecurity = window.accountSecurity;
    settings.systemNotifications = window.systemNotifications;
    settings.notificationCenter = window.notificationCenter;
    settings.activity = window.activity;
    settings.connectors = window.connectors;
    settings.reduceMotion = window.reduceMotion;
    return settings;
}

// Takes `recording` where the sidebar takes `recordingStatus`; keep the two apart when copying a
// line between functions.
WelcomeFlowView::Environment welcome(const MeetingNotesWindowEnvironment& window) {
    WelcomeFlowView::Environment welcome;
    welcome.account = window.account;
    welcome.preferences = window.preferences;
    welcome.permissions = window.permissions;
    welcome.recording = window.recording;
    welcome.defaults = window.defaults;
    welcome.urlOpener = window.urlOpener;
    welcome.systemNotifications = window.systemNotifications;
    welcome.activity = window.activity;
    welcome.clock = window.clock;
    welcome.reduceMotion = window.reduceMotion;
    return welcome;
}

} // namespace corvel::MeetingNotesPageEnvironments
