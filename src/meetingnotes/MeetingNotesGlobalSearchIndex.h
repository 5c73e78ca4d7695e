#pragma once

#include "api/APINote.h"
#include "meetingnotes/SettingsCategory.h"
#include "notes/MeetingNoteItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace corvel {

class UserDefaults;

// One settings page the global search offers; identified by the category's raw value.
struct MeetingNotesSettingsSearchResult {
    SettingsCategory category = SettingsCategory::general;

    QString id() const { return settingsCategoryRawValue(category); }
    friend bool operator==(const MeetingNotesSettingsSearchResult&,
                           const MeetingNotesSettingsSearchResult&) = default;
};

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

// The query's pieces between runs of white space (any Unicode space, line breaks included), in
// order, neither folded nor de-duplicated. A query of white space only has none.
QStringList searchTokens(const QString& query);

// Whether every token of `query` occurs, ignoring letter case but not accents, in the note's title,
// preview and indexed text. No tokens: every note matches.
bool noteMatches(const MeetingNoteItem& note, const std::optional<QString>& indexedContent,
                 const QString& query);
// The same over tokens already split, for callers that match one query against many notes.
bool noteMatchesTokens(const MeetingNoteItem& note, const QString* indexedContent, const QStringList& tokens);

// Every label of the settings page in the app language `defaults` holds now, joined with line feeds.
QString settingsSearchableText(SettingsCategory category, const UserDefaults& defaults);

// The offered settings pages whose text holds every token of `query`, in page order; none for a
// query without tokens.
QList<MeetingNotesSettingsSearchResult> settingsResults(const QString& query, const UserDefaults& defaults);

} // namespace MeetingNotesGlobalSearchIndex

} // namespace corvel
