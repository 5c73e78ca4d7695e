#pragma once

#include "account/RecordingAuthorization.h"
#include "meetingnotes/MeetingNoteDragPayload.h"
#include "notes/MeetingNoteGroup.h"
#include "notes/MeetingNoteItem.h"
#include "notices/SidebarUpdateRowContent.h"
#include "notices/UpdateRequirement.h"
#include "recording/RecordingStartIssue.h"
#include "recording/RecordingState.h"
#include "ui/sidebar/SidebarNoteAction.h"

#include <QList>
#include <QMimeData>
#include <QStringList>

#include <optional>

namespace corvel {

// What the navigation sidebar decides from its inputs. Pure; main thread or any.
namespace SidebarRules {

inline constexpr int kCollapsedNoteCount = 10;
inline constexpr int kExpandedNoteCount = 40;
// A collapsed group row (31) plus the list's spacing (2): one place of a reorder drag.
inline constexpr double kGroupReorderStep = 33.0;
// A drag of the group header starts reordering only past this vertical distance.
inline constexpr int kGroupReorderThreshold = 6;
// Dropped data larger than this is not read: a note id is a path or a short identifier.
inline constexpr qsizetype kMaximumDropBytes = 256 * 1024;

// How many of `total` notes the meetings section lists.
int displayedNoteCount(qsizetype total, bool showsAllMeetings);
// Whether the show-more (or show-less) control is offered.
bool offersShowMore(qsizetype total);

// The start-issue row's issue, none when no row is placed.
std::optional<RecordingStartIssue> startIssue(RecordingState state,
                                              std::optional<RecordingStartFailure> failure,
                                              const std::optional<QString>& errorMessage, bool captureGranted,
                                              bool microphoneGranted);

// The update row's content, none when no row is placed.
std::optional<SidebarUpdateRowContent> updateRowContent(const std::optional<UpdateRequirement>& requirement,
                                                        const std::optional<QString>& availableVersion);

// The index a group at `index` of `count` lands on after a vertical drag of `translation` points;
// none when nothing moves (a single group, an unknown group, its own place).
std::optional<int> groupReorderTarget(int index, int count, double translation);

// The notes a drop files into the group, each once, in the order dragged.
QList<MeetingNoteItem> notesToAssign(const QList<MeetingNoteDragPayload>& dropped,
                                     const QList<MeetingNoteItem>& notes, const QString& groupID);

// The note payloads of dropped data, read warily: oversized data gives none, and entries that are
// not a plausible note id are left out.
QList<MeetingNoteDragPayload> droppedPayloads(const QMimeData& data);

// The menu of a note row. `containingGroupID` is the group the row is shown under, if any.
QList<SidebarNoteAction> noteActions(const MeetingNoteItem& note, const QList<MeetingNoteGroup>& groups,
                                     bool supportsGroups, const std::optional<QString>& containingGroupID,
                                     bool isMutatingNote);

// The record button's title key while not recording.
QString recordButtonTitleKey(const RecordingAuthorization& authorization);
// Whether the monthly allowance is used up on a plan that can be upgraded, so the upgrade link may
// stand in for the record button (when the account offers a page the service may send the user to).
bool offersMonthlyUpgrade(bool isRecording, const RecordingAuthorization& authorization);

} // namespace SidebarRules

} // namespace corvel
