#pragma once

#include <functional>

namespace corvel {

class AccountModel;
class AppNoticeCenter;
class AppUpdater;
class AsyncClock;
class DesktopReduceMotion;
class ExternalURLOpener;
class MeetingDetectionApplicationResolver;
class MeetingDetectionController;
class MeetingDetectionPromptModel;
class MeetingEndedReminderModel;
class MeetingNotesWindowModel;
class PendingMeetingsModel;
class PermissionManager;
class PermissionStatusModel;
class RecordingLevelsModel;
class RecordingSourceMuteModel;
class RecordingStatusModel;
class RecordingTimerModel;
class RecordingTranscriptModel;
class RecordingViewModel;
class UserDefaults;

// What the tray panel reads and acts on, from the composition root. None of the pointers is owned:
// the composition root keeps each alive longer than the panel. Only those marked optional may be null.
struct MenuContentModels {
    AppNoticeCenter* noticeCenter = nullptr;
    RecordingStatusModel* status = nullptr;
    RecordingLevelsModel* levels = nullptr;
    RecordingTimerModel* timer = nullptr;
    RecordingSourceMuteModel* sourceMutes = nullptr;
    PermissionStatusModel* permissions = nullptr;
    MeetingDetectionPromptModel* meetingDetectionPrompt = nullptr;
    MeetingEndedReminderModel* meetingEndedReminder = nullptr;
    AccountModel* account = nullptr;
    RecordingViewModel* coordinator = nullptr;

    // The recording view model's collaborators that the panel reaches directly.
    MeetingNotesWindowModel* windowModel = nullptr;
    PendingMeetingsModel* pendingMeetings = nullptr;
    RecordingTranscriptModel* transcript = nullptr;
    PermissionManager* permissionManager = nullptr;
    // Optional: without it "not now" and "stop detecting" do nothing.
    MeetingDetectionController* detection = nullptr;
    AppUpdater* updater = nullptr;
    // Optional: without it the meeting banner shows the app kind's symbol instead of the app's icon.
    const MeetingDetectionApplicationResolver* appResolver = nullptr;

    const UserDefaults* defaults = nullptr;
    const AsyncClock* clock = nullptr;
    ExternalURLOpener* urlOpener = nullptr;
    const DesktopReduceMotion* motion = nullptr;
};

// What the panel asks of the app shell.
struct MenuContentActions {
    // Brings the app forward and opens the meeting-notes window; the panel calls it on the turn of
    // the event loop after the click, once the window's request is in place.
    std::function<void()> openMeetingNotesWindow;
    // Ends the application at once.
    std::function<void()> quit;
    // Whether the desktop has a settings tool, and opening its sound page. Absent: never offered.
    std::function<bool()> systemSettingsAvailable;
    std::function<void()> openSoundSettings;
};

} // namespace corvel
