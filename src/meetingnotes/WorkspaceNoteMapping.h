#pragma once

#include "api/APINote.h"
#include "api/APINoteSummary.h"
#include "notes/MeetingNoteDetail.h"
#include "notes/MeetingNoteItem.h"
#include "notes/ReusablePromptRun.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

class UserDefaults;

// Turns the service's note records into the notes window's rows and details. Pure apart from the two
// texts read in the app language current in `defaults`; any thread.
namespace WorkspaceNoteMapping {

// A list row for a note known from the workspace list: its URL is the workspace-note URL and its
// provenance is synthetic (final, complete, "corvel"/"managed", the service id as server note).
MeetingNoteItem workspaceItem(const APINoteSummary& summary, bool isPinnedForOffline);

// `item` given the workspace id and pin flag, with the list data of `summary` when one is given.
MeetingNoteItem copy(const MeetingNoteItem& item, const QString& workspaceID,
                     const std::optional<APINoteSummary>& summary, bool isPinnedForOffline);
// The same, taking `item` over instead of copying it.
MeetingNoteItem copy(MeetingNoteItem&& item, const QString& workspaceID,
                     const std::optional<APINoteSummary>& summary, bool isPinnedForOffline);

// The opened note of a service note, with what the local copy of the meeting already knows: a final
// service transcript replaces the local turns, a provisional one never does; the service's runs
// (when it sends a list) replace the local ones; the service's summary and chat are used as sent,
// the assistant's chat answers with their evidence links checked against the turns.
MeetingNoteDetail workspaceDetail(const APINote& note, const MeetingNoteItem& item,
                                  const std::optional<MeetingNoteDetail>& localDetail,
                                  const std::optional<QUrl>& playbackURL, const UserDefaults& defaults);

// "# title", then "## Summary" and "## Transcript" sections for the texts that are not blank, one
// blank line between blocks, one final line feed.
QString workspaceMarkdown(const MeetingNoteItem& item, const std::optional<QString>& summary,
                          const QString& transcript);

// The detail with one more run, runs re-sorted; a question on a note that has a chat list also
// gets its "local-user-" and "local-assistant-" turns.
MeetingNoteDetail appending(const MeetingNoteDetail& detail, const ReusablePromptRun& run);

} // namespace WorkspaceNoteMapping

} // namespace corvel
