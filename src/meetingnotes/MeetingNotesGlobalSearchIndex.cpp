/*
 * Builds the texts that global search looks in and matches queries against them. A query is split
 * into tokens at white space, and an item matches when each token occurs somewhere in its texts,
 * whatever the order or letter case. searchableText makes the text of one note, assemble combines
 * two maps of such texts by id, and the text of a settings page is rebuilt from its localised
 * labels on each search. Nothing is kept between calls: texts and split tokens live with the
 * caller.
 */
#include "meetingnotes/MeetingNotesGlobalSearchIndex.h"

#include "detection/connectors/MeetingConnector.h"
#include "foundation/LocalizationSupport.h"

#include <QStringList>

#include <algorithm>

namespace corvel::MeetingNotesGlobalSearchIndex {

QString searchableText(const APINote& note) {
    QStringList parts{note.title};
    if (note.transcript) {
        for (const APISpeakerTurn& turn : note.transcript->speakerTurns) {
            parts.append(turn.text);
        }
    }
    if (note.summary) {
        parts.append(note.summary->markdown);
    }
    // The line feed keeps a token from matching across two parts, since tokens hold no white
    // space: the title "ab" followed by the turn "cd" does not match "abcd".
    return parts.join(QLatin1Char('\n'));
}

// With local {a: "x"}, workspace {a: "y", b: "z"} and only a listed, the result is {a: "x\ny"}: b
// is added first and removed by the last loop. The work is done on a copy, so the caller's maps
// stay as they are.
QHash<QString, QString> assemble(const QHash<QString, QString>& localTexts,
                                 const QHash<QString, QString>& workspaceTexts,
                                 const QSet<QString>& listedIDs) {
    QHash<QString, QString> combined = localTexts;
    for (auto it = workspaceTexts.cbegin(); it != workspaceTexts.cend(); ++it) {
        const auto local = combined.find(it.key());
        if (local == combined.end()) {
            combined.insert(it.key(), it.value());
        } else {
            *local = *local + QLatin1Char('\n') + it.value();
        }
    }
    // erase() returns the entry after the removed one and invalidates the old iterator, so the
    // loop advances by assignment instead of a plain increment.
    for (auto it = combined.begin(); it != combined.end();) {
        it = listedIDs.contains(it.key()) ? std::next(it) : combined.erase(it);
    }
    return combined;
}

namespace {

bool holdsEveryToken(const QString& haystack, const QStringList& tokens) {
    return std::all_of(tokens.cbegin(), tokens.cend(), [&haystack](const QString& token) {
        return haystack.contains(token, Qt::CaseInsensitive);
    });
}

// These are localisation keys, looked up by settingsSearchableText in the language current at the
// time. A label added to a page needs its key here to be found by search.
QStringList settingsPageKeys(SettingsCategory category) {
    switch (category) {
    case SettingsCategory::general:
        return {QStringLiteral("permissions"),
                QStringLiteral("settings_language"),
                QStringLiteral("settings_language_description"),
                QStringLiteral("settings_appearance"),
                QStringLiteral("settings_appearance_description"),
                QStringLiteral("settings_app_icon"),
                QStringLiteral("settings_app_icon_description"),
                QStringLiteral("meeting_notes_hidden_list_title"),
                QStringLiteral("meeting_notes_hidden_list_description"),
                QStringLiteral("meeting_notes_unarchive"),
                QStringLiteral("meeting_notes_delete_meeting")};
    case SettingsCategory::account:
        return {QStringLiteral("account_section_title"),
                QStringLiteral("account_signed_in"),
                QStringLiteral("account_sign_out"),
                QStringLiteral("account_plan"),
                QStringLiteral("account_transcription_remaining"),
                QStringLiteral("account_assistant_usage"),
                QStringLiteral("account_upgrade"),
                QStringLiteral("security_devices_title"),
                QStringLiteral("security_sign_out_everywhere"),
                QStringLiteral("security_revoke_device")};
    case SettingsCategory::notifications:
        return {QStringLiteral("meeting_detection_settings_title"),
                QStringLiteral("meeting_detection_settings_description"),
                QStringLiteral("meeting_detection_enabled"),
                QStringLiteral("meeting_detection_apps_title"),
                QStringLiteral("meeting_detection_apps_description"),
                QStringLiteral("meeting_detection_browsers_title"),
                QStringLiteral("meeting_detection_browsers_description"),
                QStringLiteral("notification_settings_title"),
                QStringLiteral("notification_settings_description"),
                QStringLiteral("notification_meeting_detected_title"),
                QStringLiteral("notification_meeting_detected_description"),
                QStringLiteral("notification_meeting_ended_title"),
                QStringLiteral("notification_meeting_ended_description"),
                QStringLiteral("notification_quota_warning_title"),
                QStringLiteral("notification_quota_warning_description")};
    // The connectors' names and summaries come from the catalogue in settingsSearchableText, so
    // they need no keys.
    case SettingsCategory::connectors:
        return {QStringLiteral("connector_send_to")};
    }
    return {};
}

} // namespace

QStringList searchTokens(const QString& query) {
    QStringList tokens;
    qsizetype start = -1;
    // Runs one step past the last character, so the end of the query closes a token as white space
    // does; the size test comes first and keeps at() in range. For " ab c", i = 3 yields mid(1, 2)
    // = "ab" and i = 5 yields "c".
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool boundary = i == query.size() || query.at(i).isSpace();
        if (boundary && start >= 0) {
            tokens.append(query.mid(start, i - start));
            start = -1;
        } else if (!boundary && start < 0) {
            start = i;
        }
    }
    return tokens;
}

bool noteMatchesTokens(const MeetingNoteItem& note, const QString* indexedContent,
                       const QStringList& tokens) {
    if (tokens.isEmpty()) {
        return true;
    }
    // A token holds no white space, so it never spans two parts: each part may be tested alone.
    const auto matchesHere = [](const QString& part, const QString& token) {
        return part.contains(token, Qt::CaseInsensitive);
    };
    // Tokens may be found in different parts: "budget plan" matches a note with "Budget" in its
    // title and "plan" in its preview. Without indexed text, title and preview alone decide.
    return std::all_of(tokens.cbegin(), tokens.cend(), [&](const QString& token) {
        return matchesHere(note.title, token) || (note.preview && matchesHere(*note.preview, token)) ||
               (indexedContent != nullptr && matchesHere(*indexedContent, token));
    });
}

bool noteMatches(const MeetingNoteItem& note, const std::optional<QString>& indexedContent,
                 const QString& query) {
    // The pointer refers into the caller's optional, which outlives the call, so the text is not
    // copied.
    return noteMatchesTokens(note, indexedContent ? &*indexedContent : nullptr, searchTokens(query));
}

QString settingsSearchableText(SettingsCategory category, const UserDefaults& defaults) {
    QStringList parts{settingsCategoryTitle(category, defaults), settingsCategorySubtitle(category, defaults),
                      LocalizationSupport::localizedString(QStringLiteral("settings"), defaults)};
    for (const QString& key : settingsPageKeys(category)) {
        parts.append(LocalizationSupport::localizedString(key, defaults));
    }
    if (category == SettingsCategory::connectors) {
        for (const MeetingConnector& connector : MeetingConnector::catalogue(defaults)) {
            parts.append(connector.name);
            parts.append(connector.summary);
        }
    }
    return parts.join(QLatin1Char('\n'));
}

QList<MeetingNotesSettingsSearchResult> settingsResults(const QString& query, const UserDefaults& defaults) {
    const QStringList tokens = searchTokens(query);
    QList<MeetingNotesSettingsSearchResult> results;
    // holdsEveryToken is true for an empty list, so without this exit a blank query would offer
    // each available page.
    if (tokens.isEmpty()) {
        return results;
    }
    for (const SettingsCategory category : availableSettingsCategories()) {
        if (holdsEveryToken(settingsSearchableText(category, defaults), tokens)) {
            results.append(MeetingNotesSettingsSearchResult{category});
        }
    }
    return results;
}

} // namespace corvel::MeetingNotesGlobalSearchIndex
