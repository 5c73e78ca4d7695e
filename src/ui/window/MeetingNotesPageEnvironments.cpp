#include "ui/window/MeetingNotesPageEnvironments.h"

#include "ui/window/MeetingNotesWindowEnvironment.h"

namespace corvel::MeetingNotesPageEnvironments {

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

} // namespace corvel::MeetingNotesPageEnvironments
