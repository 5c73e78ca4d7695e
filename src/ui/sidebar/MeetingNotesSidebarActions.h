#pragma once

#include "notes/MeetingNoteItem.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvel {

// What the navigation sidebar's controls do, in the order the sidebar takes them. The notes window
// builds one (MeetingNotesView::sidebarActions()); each action reaches the window or the model it acts
// through when it runs, so it acts on the state current then, and does nothing once the window is gone.
struct MeetingNotesSidebarActions {
    std::function<void()> onStartRecording;
    std::function<void()> onHome;
    std::function<void()> onSearch;
    std::function<void()> onCollapse;
    std::function<void(const QString& noteID)> onSelectNote;
    std::function<void(const QUuid& meetingID)> onSelectPendingMeeting;
    std::function<void()> onGrantCapturePermission;
    std::function<void()> onRefreshPermissions;
    std::function<void()> onKeepRecording;
    std::function<void(const QString& notePath)> onOpenNotePath;
    std::function<void(const MeetingNoteItem& note)> onArchive;
    std::function<void(const MeetingNoteItem& note)> onDelete;
    // The settings category's raw value: "general", "account", "notifications", "connectors".
    std::function<void(const QString& category)> onSettings;
    std::function<std::optional<QString>(const QString& name)> onCreateGroup;
    std::function<void(const QString& groupID, const QString& name)> onRenameGroup;
    std::function<void(const QString& groupID)> onDeleteGroup;
    std::function<void(const QString& groupID, const QString& targetID, bool placeAfterTarget)>
        onReorderGroup;
    std::function<void(const MeetingNoteItem& note, const std::optional<QString>& groupID)> onAssignNote;
};

} // namespace corvel
