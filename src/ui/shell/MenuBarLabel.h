#pragma once

#include "notices/AppNoticeCategory.h"
#include "recording/RecordingState.h"

#include <QIcon>
#include <QString>

#include <optional>

namespace corvel {

class AppNoticeCenter;
class MeetingDetectionPromptModel;
class MeetingEndedReminderModel;
class RecordingSourceMuteModel;
class RecordingStatusModel;
class RecordingTimerModel;
class UserDefaults;

// What the tray icon shows: the brand mark when nothing goes on, a bell when a detected meeting
// waits for an answer in the tray, a processing, waiting or error symbol, and while recording a
// symbol with the running time (or the remaining allowance). The desktop's tray shows no text beside
// an icon, so the time goes into the tooltip with the accessible label.
struct MenuBarLabelContent {
    enum class Kind { recording, bell, brandMark, symbol };

    Kind kind = Kind::brandMark;
    // The symbol's name; empty for the brand mark.
    QString symbol;
    // Recording only.
    QString timerText;
    QString accessibleLabel;

    // The accessible label, and while recording the time after it.
    QString toolTip() const;
    friend bool operator==(const MenuBarLabelContent&, const MenuBarLabelContent&) = default;
};

namespace MenuBarLabel {

// The values the label is chosen from, read off the models.
struct State {
    RecordingState recordingState = RecordingState::idle;
    int activeTranscriptionCount = 0;
    // The recording symbol for the mute, reminder and countdown, as the status model names it.
    QString recordingSymbol;
    // The symbol of the status alone.
    QString statusSymbol;
    QString timerText;
    // The category of the first notice delivered to the tray icon, if any.
    std::optional<AppNoticeCategory> firstIconNoticeCategory;
    bool hasActivePrompt = false;
};

// Reads the models (none is kept).
State state(const AppNoticeCenter& notices, const RecordingStatusModel& status,
            const RecordingSourceMuteModel& mutes, const MeetingDetectionPromptModel& prompt,
            const MeetingEndedReminderModel& reminder, const RecordingTimerModel& timer);

// The first rule that matches wins: recording; a bell for a detected meeting offered in the tray;
// the brand mark when idle with nothing in progress; else the status symbol. Pure.
MenuBarLabelContent content(const State& state, const UserDefaults& defaults);

// The icon of a content, drawn for a light or a dark panel.
QIcon icon(const MenuBarLabelContent& content, bool dark);

} // namespace MenuBarLabel
} // namespace corvel
