/*
 * Checks that the records handed to the detail, sidebar, settings and welcome pages are filled
 * from the window's record. A window record is given a distinct address for each pointer, the four
 * page records are derived from it, and the members listed in a table are then compared with null.
 * No collaborator is constructed, so the test rests on the deriving functions doing no more than
 * passing pointers on. A member added to a page needs a row in the table, and a new window
 * collaborator needs a line in everyMember.
 */
#include "ui/window/MeetingNotesPageEnvironments.h"

#include "ui/window/MeetingNotesWindowEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

using namespace corvel;

namespace {

// Stand-in addresses, never followed: a page record only carries the window's pointers.
class Addresses {
public:
    // Hands out the next unused slot as a pointer to whatever type is asked for. No object of that
    // type lives there, so the pointer may be passed on and compared but not dereferenced. The
    // type need not be complete, which spares this test the collaborators' headers.
    template <typename T>
    T* next() {
        // The counter moves on with each call, so no two members share an address. at() checks the
        // range: with 40 slots, a 41st call throws instead of giving out an address past the
        // array.
        return reinterpret_cast<T*>(&slots_.at(used_++));
    }

private:
    // Aligned as strictly as the standard scalar types require, so that a slot's address suits an
    // ordinary class type when it is cast.
    struct alignas(std::max_align_t) Slot {
        std::byte bytes[sizeof(std::max_align_t)];
    };
    // everyMember takes 32 of these, one for each pointer, which leaves eight for members still to
    // come. Raise the number when they are used up.
    std::array<Slot, 40> slots_{};
    std::size_t used_ = 0;
};

// A window whose record holds every collaborator: a page record that left one behind would hide, or
// fail to animate or to speak, what reads it.
MeetingNotesWindowEnvironment everyMember(Addresses& at) {
    // The addresses point into the caller's Addresses object, which therefore has to stay alive
    // for as long as the record and the page records derived from it are in use.
    MeetingNotesWindowEnvironment window;
    window.windowModel = at.next<MeetingNotesWindowModel>();
    window.pendingMeetings = at.next<PendingMeetingsModel>();
    window.transcription = at.next<TranscriptionSettingsModel>();
    window.account = at.next<AccountModel>();
    window.accountSecurity = at.next<AccountSecurityModel>();
    window.recordingStatus = at.next<RecordingStatusModel>();
    window.recordingTimer = at.next<RecordingTimerModel>();
    window.recordingTranscript = at.next<RecordingTranscriptModel>();
    window.sourceMutes = at.next<RecordingSourceMuteModel>();
    window.permissions = at.next<PermissionStatusModel>();
    window.preferences = at.next<AppPreferencesModel>();
    window.noticeCenter = at.next<AppNoticeCenter>();
    window.connectors = at.next<ConnectorsModel>();
    window.calendar = at.next<CalendarModel>();
    window.recording = at.next<RecordingViewModel>();
    window.permissionManager = at.next<PermissionManager>();
    window.recordingsFolder = at.next<RecordingsFolderCoordinator>();
    window.finalizer = at.next<RecordingFinalizer>();
    window.detection = at.next<MeetingDetectionController>();
    window.updater = at.next<AppUpdater>();
    window.systemNotifications = at.next<SystemNotificationController>();
    window.notificationCenter = at.next<FreedesktopNotificationCenter>();
    window.noteFileWorker = at.next<SerialWorker>();
    window.defaults = at.next<UserDefaults>();
    // The constness is part of the requested type, because the record holds this pointer as a
    // pointer to const; the same goes for reduceMotion below.
    window.clock = at.next<const AsyncClock>();
    window.workspaceStore = at.next<WorkspaceStore>();
    window.workspaceSyncEngine = at.next<WorkspaceSyncEngine>();
    window.workspaceNotesRepository = at.next<WorkspaceNotesRepository>();
    window.announcer = at.next<Announcer>();
    window.activity = at.next<ApplicationActivitySource>();
    window.urlOpener = at.next<ExternalURLOpener>();
    window.reduceMotion = at.next<const DesktopReduceMotion>();
    // The two playback members are callables, not pointers, so they take no slot. A lambda that
    // returns null is enough, since what counts is that a callable is set, not what it would
    // produce.
    window.localPlaybackEngines = [] { return nullptr; };
    window.streamPlaybackEngines = [] { return nullptr; };
    return window;
}

TEST(MeetingNotesPageEnvironmentsTest, EachPageTakesEveryMemberItReadsFromTheWindow) {
    // Declared first, so it is destroyed after the records that hold its addresses.
    Addresses at;
    const MeetingNotesWindowEnvironment window = everyMember(at);

    const MeetingNoteDetailEnvironment detail = MeetingNotesPageEnvironments::detail(window);
    const MeetingNotesNavigationSidebar::Environment sidebar = MeetingNotesPageEnvironments::sidebar(window);
    const SettingsEnvironment settings = MeetingNotesPageEnvironments::settings(window);
    const WelcomeFlowView::Environment welcome = MeetingNotesPageEnvironments::welcome(window);
    // The members have many unrelated pointer types. Converting each to const void* lets one loop
    // check them all, and the name says which one is missing when a check fails.
    struct Member {
        const char* name;
        const void* taken;
    };
    // Rows are grouped by page, and the same collaborator appears once for each page that reads
    // it: account, for instance, is checked for the sidebar, settings and welcome. A failure
    // therefore points to the page that was left without it.
    const Member members[] = {
        {"detail.defaults", detail.defaults},
        {"detail.clock", detail.clock},
        {"detail.reduceMotion", detail.reduceMotion},
        {"detail.urlOpener", detail.urlOpener},
        {"detail.announcer", detail.announcer},
        {"sidebar.defaults", sidebar.defaults},
        {"sidebar.clock", sidebar.clock},
        {"sidebar.account", sidebar.account},
        {"sidebar.recordingStatus", sidebar.recordingStatus},
        {"sidebar.recordingTimer", sidebar.recordingTimer},
        {"sidebar.permissions", sidebar.permissions},
        {"sidebar.pendingMeetings", sidebar.pendingMeetings},
        {"sidebar.noticeCenter", sidebar.noticeCenter},
        {"sidebar.updater", sidebar.updater},
        {"sidebar.detection", sidebar.detection},
        {"sidebar.activity", sidebar.activity},
        {"sidebar.urlOpener", sidebar.urlOpener},
        {"sidebar.reduceMotion", sidebar.reduceMotion},
        {"settings.defaults", settings.defaults},
        {"settings.clock", settings.clock},
        {"settings.preferences", settings.preferences},
        {"settings.permissions", settings.permissions},
        {"settings.permissionManager", settings.permissionManager},
        {"settings.recording", settings.recording},
        {"settings.updater", settings.updater},
        {"settings.recordingStatus", settings.recordingStatus},
        {"settings.noteFileWorker", settings.noteFileWorker},
        {"settings.windowModel", settings.windowModel},
        {"settings.workspaceNotesRepository", settings.workspaceNotesRepository},
        {"settings.workspaceSyncEngine", settings.workspaceSyncEngine},
        {"settings.urlOpener", settings.urlOpener},
        {"settings.account", settings.account},
        {"settings.accountSecurity", settings.accountSecurity},
        {"settings.systemNotifications", settings.systemNotifications},
        {"settings.notificationCenter", settings.notificationCenter},
        {"settings.activity", settings.activity},
        {"settings.connectors", settings.connectors},
        {"settings.reduceMotion", settings.reduceMotion},
        {"welcome.account", welcome.account},
        {"welcome.preferences", welcome.preferences},
        {"welcome.permissions", welcome.permissions},
        {"welcome.recording", welcome.recording},
        {"welcome.defaults", welcome.defaults},
        {"welcome.urlOpener", welcome.urlOpener},
        {"welcome.systemNotifications", welcome.systemNotifications},
        {"welcome.activity", welcome.activity},
        {"welcome.clock", welcome.clock},
        {"welcome.reduceMotion", welcome.reduceMotion},
    };
    for (const Member& member : members) {
        // An expectation rather than an assertion, so one run reports every member that was left
        // out and not just the first.
        EXPECT_NE(member.taken, nullptr) << member.name;
    }
    // Checked apart from the table because it is a callable and cannot be converted to const
    // void*. The test asks only whether one is set and does not call it.
    EXPECT_TRUE(detail.localPlaybackEngines);
}

} // namespace
