#pragma once

#include "foundation/CancellationToken.h"
#include "notes/MeetingNoteItem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// What the global search panel lists and how tall it is. Pure; `matchingNotes` may run on any thread.
namespace GlobalSearchRules {

inline constexpr int kRecentNoteCount = 6;
inline constexpr int kMatchLimit = 20;

// The notes a query lists: the first six for a blank query, else the first twenty whose title,
// preview and indexed text hold every token, in `notes` order. Stops early, returning what it has,
// once `token` is cancelled.
QList<MeetingNoteItem> matchingNotes(const QString& query, const QList<MeetingNoteItem>& notes,
                                     const QHash<QString, QString>& indexedContent,
                                     const CancellationToken& token = {});

// The panel's height for `noteCount` notes and `settingsCount` settings pages listed.
int panelHeight(int noteCount, int settingsCount);

// The whole minutes a note row names for a duration in seconds (at least 1, halves away from zero);
// none for a duration that is not finite or out of range, for which the row names the date.
std::optional<qint64> meetingMinutes(std::optional<double> durationSeconds);

// A note row's second line: the trimmed preview, else the minutes of a usable duration, else the date.
QString meetingSubtitle(const MeetingNoteItem& note, const UserDefaults& defaults);

} // namespace GlobalSearchRules

} // namespace corvel
