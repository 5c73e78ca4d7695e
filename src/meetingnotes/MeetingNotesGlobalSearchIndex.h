#pragma once

#include "api/APINote.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace corvel {

// The text behind the notes window's global search: one searchable text per listed note id.
namespace MeetingNotesGlobalSearchIndex {

// The note's title, the text of every transcript turn and the summary Markdown when there is one,
// joined with line feeds.
QString searchableText(const APINote& note);

// Local texts with the workspace texts added (a key in both: local, "\n", workspace), then only the
// keys among `listedIDs`.
QHash<QString, QString> assemble(const QHash<QString, QString>& localTexts,
                                 const QHash<QString, QString>& workspaceTexts,
                                 const QSet<QString>& listedIDs);

} // namespace MeetingNotesGlobalSearchIndex

} // namespace corvel
