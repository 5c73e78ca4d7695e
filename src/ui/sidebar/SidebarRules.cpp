/*
 * Decides what the sidebar shows and offers, as free functions that compute their result from the
 * arguments and keep no state. They cover the length of the note list, the start-issue and update
 * rows, group reordering, drops onto a group, the note menu and the record button. A drop takes
 * two steps: droppedPayloads filters the raw data, then notesToAssign matches the payloads against
 * the known notes. Texts are returned as localization keys, except for group names and version
 * strings.
 */
#include "ui/sidebar/SidebarRules.h"

#include "meetingnotes/MeetingNoteDropResolver.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace corvel::SidebarRules {

namespace {

constexpr qsizetype kMaximumNoteIDLength = 4096;

// Accepts 1 to 4096 UTF-16 units without control characters, so an ID holding a line break or a
// NUL is turned down. This checks the form alone; whether the note exists is settled in
// notesToAssign.
bool isPlausibleNoteID(const QString& id) {
    if (id.isEmpty() || id.size() > kMaximumNoteIDLength) {
        return false;
    }
    return std::none_of(id.cbegin(), id.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

SidebarNoteAction menuItem(SidebarNoteAction::Kind kind, const char* text, const char* symbol, bool enabled,
                           QString groupID = {}) {
    SidebarNoteAction action;
    action.kind = kind;
    action.text = QString::fromLatin1(text);
    action.symbol = QString::fromLatin1(symbol);
    action.isEnabled = enabled;
    action.groupID = std::move(groupID);
    return action;
}

SidebarNoteAction divider() {
    // Relies on divider being the default kind of SidebarNoteAction.
    return SidebarNoteAction{};
}

} // namespace

int displayedNoteCount(qsizetype total, bool showsAllMeetings) {
    const qsizetype limit = showsAllMeetings ? kExpandedNoteCount : kCollapsedNoteCount;
    // Taking the minimum first keeps the value at 40 or less, so the narrowing to int cannot
    // overflow.
    return static_cast<int>(std::min(total, limit));
}

bool offersShowMore(qsizetype total) {
    // Compares with the collapsed limit in both states, so the control stays available for
    // collapsing again. Ten notes give no control, eleven do.
    return total > kCollapsedNoteCount;
}

// The order of the checks is the priority: a reported failure that still applies comes before the
// general missing-permission issue. A failure counts only together with a non-empty message. If
// the microphone was denied but has since been granted, and capture is still missing, the result
// is capturePermissionMissing without a message.
std::optional<RecordingStartIssue> startIssue(RecordingState state,
                                              std::optional<RecordingStartFailure> failure,
                                              const std::optional<QString>& errorMessage, bool captureGranted,
                                              bool microphoneGranted) {
    if (state == RecordingState::recording) {
        return std::nullopt;
    }
    const bool hasMessage = errorMessage && !errorMessage->isEmpty();
    if (hasMessage && failure == RecordingStartFailure::capturePermissionMissing) {
        // The permission was granted after the failed start, so the stored failure is out of date.
        if (captureGranted) {
            return std::nullopt;
        }
        return RecordingStartIssue{RecordingStartFailure::capturePermissionMissing, errorMessage};
    }
    // A refusal does not depend on permissions, so it is shown even when capture is granted.
    if (hasMessage && failure == RecordingStartFailure::refused) {
        return RecordingStartIssue{RecordingStartFailure::refused, errorMessage};
    }
    if (hasMessage && failure == RecordingStartFailure::microphoneDenied && !microphoneGranted) {
        return RecordingStartIssue{RecordingStartFailure::microphoneDenied, errorMessage};
    }
    if (captureGranted) {
        return std::nullopt;
    }
    return RecordingStartIssue{RecordingStartFailure::capturePermissionMissing, std::nullopt};
}

std::optional<SidebarUpdateRowContent> updateRowContent(const std::optional<UpdateRequirement>& requirement,
                                                        const std::optional<QString>& availableVersion) {
    // An advertised requirement takes precedence over an available version and sets the first
    // field to true. Its minimum is shown if it has one, otherwise the available version, which
    // may be unset. A requirement from another source is ignored here.
    if (requirement && requirement->source == UpdateRequirementSource::advertised) {
        return SidebarUpdateRowContent{true, requirement->minimum ? std::optional(requirement->minimum->raw())
                                                                  : availableVersion};
    }
    if (!availableVersion) {
        return std::nullopt;
    }
    return SidebarUpdateRowContent{false, availableVersion};
}

std::optional<int> groupReorderTarget(int index, int count, double translation) {
    // A count of zero or less is caught by index >= count. NaN and infinity are turned away
    // because they have no meaningful place in the list.
    if (index < 0 || index >= count || count == 1 || !std::isfinite(translation)) {
        return std::nullopt;
    }
    // std::round takes halves away from zero.
    const double moved = std::round(translation / kGroupReorderStep);
    // Index 1 of 3 dragged by 50 gives 50 / 33 = 1.5, rounded to 2, so 3, held to the last index
    // 2. A drag of 16 rounds to 0 and moves nothing. The clamp is done in double because
    // converting an out-of-range double to int is undefined.
    const double target = std::clamp(static_cast<double>(index) + moved, 0.0, static_cast<double>(count - 1));
    const int targetIndex = static_cast<int>(target);
    if (targetIndex == index) {
        return std::nullopt;
    }
    return targetIndex;
}

// Collects the known IDs and those already in the group, lets the resolver choose which to add,
// then turns the chosen IDs back into notes.
QList<MeetingNoteItem> notesToAssign(const QList<MeetingNoteDragPayload>& dropped,
                                     const QList<MeetingNoteItem>& notes, const QString& groupID) {
    QSet<QString> known;
    QSet<QString> inGroup;
    for (const MeetingNoteItem& note : notes) {
        const QString id = note.id();
        known.insert(id);
        if (note.groupID == groupID) {
            inGroup.insert(id);
        }
    }
    QList<MeetingNoteItem> assigned;
    for (const QString& id : MeetingNoteDropResolver::noteIDsToAdd(dropped, known, inGroup)) {
        // If several notes share an ID, the first one is taken.
        const auto first = std::find_if(notes.cbegin(), notes.cend(),
                                        [&id](const MeetingNoteItem& note) { return note.id() == id; });
        if (first != notes.cend()) {
            assigned.append(*first);
        }
    }
    return assigned;
}

QList<MeetingNoteDragPayload> droppedPayloads(const QMimeData& data) {
    // The size is checked before the payload is parsed. Exactly 256 KiB is still accepted.
    if (!data.hasFormat(MeetingNoteDragPayload::mimeType()) ||
        data.data(MeetingNoteDragPayload::mimeType()).size() > kMaximumDropBytes) {
        return {};
    }
    const std::optional<MeetingNoteDragPayload> payload = MeetingNoteDragPayload::fromMimeData(data);
    if (!payload || !isPlausibleNoteID(payload->noteID)) {
        return {};
    }
    // One drop carries one payload, so the list has one entry at most.
    return {*payload};
}

// Builds the menu from the top: group entries, archive, delete. While the note is being changed,
// the entries stay in place but are disabled, so the menu keeps its shape. A filed note in the
// meetings section gets the add submenu, remove, a divider and archive, then a divider and delete
// if it has a workspace.
QList<SidebarNoteAction> noteActions(const MeetingNoteItem& note, const QList<MeetingNoteGroup>& groups,
                                     bool supportsGroups, const std::optional<QString>& containingGroupID,
                                     bool isMutatingNote) {
    using Kind = SidebarNoteAction::Kind;
    const bool enabled = !isMutatingNote;
    QList<SidebarNoteAction> actions;
    // Under a group, the row offers removal from that very group and no submenu.
    if (supportsGroups && containingGroupID) {
        actions.append(menuItem(Kind::removeFromGroup, "meeting_notes_group_remove", "folder.badge.minus",
                                enabled, *containingGroupID));
        actions.append(divider());
    } else if (supportsGroups && groups.isEmpty()) {
        actions.append(menuItem(Kind::newGroup, "meeting_notes_group_new", "folder.badge.plus", enabled));
    } else if (supportsGroups) {
        SidebarNoteAction add =
            menuItem(Kind::addToGroup, "meeting_notes_group_add", "folder.badge.plus", enabled);
        for (const MeetingNoteGroup& group : groups) {
            // The note's current group is ticked and disabled, as adding it there again would
            // change nothing.
            const bool assigned = note.groupID == group.id;
            SidebarNoteAction entry =
                menuItem(Kind::addToGroup, "", assigned ? "checkmark" : "", enabled && !assigned, group.id);
            // Set directly because menuItem reads its text as Latin-1, which cannot hold every
            // group name.
            entry.text = group.name;
            add.submenu.append(entry);
        }
        actions.append(add);
        if (note.groupID) {
            actions.append(menuItem(Kind::removeFromGroup, "meeting_notes_group_remove", "folder.badge.minus",
                                    enabled, *note.groupID));
        }
        actions.append(divider());
    }
    actions.append(menuItem(Kind::archive, "meeting_notes_archive", "eye.slash", enabled));
    // Deleting is offered only for a note with a workspace; other notes end with archive.
    if (note.workspaceID) {
        actions.append(divider());
        SidebarNoteAction remove =
            menuItem(Kind::deleteNote, "meeting_notes_delete_meeting", "trash", enabled);
        remove.isDestructive = true;
        actions.append(remove);
    }
    return actions;
}

QString recordButtonTitleKey(const RecordingAuthorization& authorization) {
    // Without an entitlement the exhausted window is unknown, so the normal start title is kept. A
    // window other than month gets the daily text.
    if (authorization.kind() == RecordingAuthorization::Kind::quotaExceeded && authorization.entitlement()) {
        return authorization.entitlement()->bindingWindow() == APIQuotaWindow::month
                   ? QStringLiteral("quota_monthly_limit_reached")
                   : QStringLiteral("quota_daily_limit_reached");
    }
    return QStringLiteral("start_recording");
}

bool offersMonthlyUpgrade(bool isRecording, const RecordingAuthorization& authorization) {
    if (isRecording || authorization.kind() != RecordingAuthorization::Kind::quotaExceeded ||
        !authorization.entitlement()) {
        return false;
    }
    const APIEntitlement& entitlement = *authorization.entitlement();
    // The plan is compared exactly, including case; a plan other than these two counts as
    // upgradable.
    return entitlement.bindingWindow() == APIQuotaWindow::month &&
           entitlement.plan != QStringLiteral("pro") && entitlement.plan != QStringLiteral("pro_plus");
}

} // namespace corvel::SidebarRules
