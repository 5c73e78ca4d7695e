/*
 * Checks the matching rules behind the global search. A query is split into tokens at white space,
 * and a note matches when each token occurs in its title, its preview or its indexed text.
 * Settings pages are matched against texts in the language stored in the defaults at the time of
 * the call, so changing that language changes the results without any rebuilding in between.
 */
#include "meetingnotes/MeetingNotesGlobalSearchIndex.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using MeetingNotesGlobalSearchIndex::noteMatches;
using MeetingNotesGlobalSearchIndex::searchTokens;
using MeetingNotesGlobalSearchIndex::settingsResults;
using MeetingNotesGlobalSearchIndex::settingsSearchableText;

// Without a preview the field stays empty as an optional, which is different from a preview with
// an empty text.
MeetingNoteItem searchNote(const QString& title, std::optional<QString> preview = std::nullopt) {
    MeetingNoteItem note;
    note.title = title;
    note.preview = std::move(preview);
    return note;
}

TEST(GlobalSearchMatchingTest, TokensSplitAtAnyWhiteSpace) {
    struct Case {
        QString query;
        QStringList tokens;
    };
    const QList<Case> cases{
        {QString(), {}},
        {QStringLiteral(" \t\n  "), {}},
        {QStringLiteral("  budget    review "), {QStringLiteral("budget"), QStringLiteral("review")}},
        {QStringLiteral("a\nb\tc"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        // No-break and ideographic spaces are white space too; case and repeats are kept.
        {QStringLiteral("Q3\u00A0plan\u3000Q3"),
         {QStringLiteral("Q3"), QStringLiteral("plan"), QStringLiteral("Q3")}},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(searchTokens(entry.query), entry.tokens) << entry.query.toStdString();
    }
}

TEST(GlobalSearchMatchingTest, EveryTokenMustOccurSomewhereIgnoringCaseNotAccents) {
    const MeetingNoteItem note = searchNote(QStringLiteral("Weekly Budget"), QStringLiteral("Café opening"));
    // The index entry holds the title and the body, but not the preview. A token such as "roadmap"
    // is thus found only when the entry is passed in.
    const QString indexed = QStringLiteral("Weekly Budget\nwe talked about the roadmap");
    // "  ROADMAP   week " gives two tokens: the first is in the indexed text, the second is the
    // start of "Weekly". A query without tokens matches, as nothing is left to be missing, and an
    // empty entry still leaves title and preview to search.
    struct Case {
        const char* query;
        std::optional<QString> indexed;
        bool matches;
    };
    const QList<Case> cases{
        {"   ", std::nullopt, true},
        {"bud", std::nullopt, true},
        {"  ROADMAP   week ", indexed, true},
        {"roadmap", std::nullopt, false}, // no index entry: title and preview only
        {"café", std::nullopt, true},
        {"cafe", std::nullopt, false},
        {"budget missing", indexed, false},
        // Parts are separate: no token reaches across the line feed between them.
        {"budgetcafé", indexed, false},
        {"opening", QString(), true},
    };
    for (const Case& entry : cases) {
        // The queries contain é, which is outside ASCII, so they are decoded as UTF-8 before
        // matching.
        EXPECT_EQ(noteMatches(note, entry.indexed, QString::fromUtf8(entry.query)), entry.matches)
            << entry.query;
    }
}

TEST(GlobalSearchMatchingTest, SettingsPagesFollowTheLanguageOfTheMoment) {
    UserDefaults defaults;
    // The order counts, since whole lists are compared: general, account, notifications.
    const QList<MeetingNotesSettingsSearchResult> every{
        {SettingsCategory::general}, {SettingsCategory::account}, {SettingsCategory::notifications}};
    AppLanguage(AppLanguage::English).persist(defaults);
    EXPECT_EQ(settingsResults(QStringLiteral("  settings "), defaults), every);
    // A blank query offers no settings page, whereas a blank query matches a note.
    EXPECT_TRUE(settingsResults(QStringLiteral(" \n"), defaults).isEmpty());
    const QString accountTitle = settingsCategoryTitle(SettingsCategory::account, defaults);
    // The title in upper case finds its page alone, so case is ignored here as it is for notes.
    EXPECT_EQ(settingsResults(accountTitle.toUpper(), defaults),
              (QList<MeetingNotesSettingsSearchResult>{{SettingsCategory::account}}));
    // The Indonesian word finds nothing while English is stored. The same defaults object gives
    // all three pages once the language is changed below.
    EXPECT_TRUE(settingsResults(QStringLiteral("pengaturan"), defaults).isEmpty());

    AppLanguage(AppLanguage::Indonesian).persist(defaults);
    EXPECT_EQ(settingsResults(QStringLiteral("pengaturan"), defaults), every);

    // The connectors page has a text, yet is never offered.
    EXPECT_TRUE(settingsSearchableText(SettingsCategory::connectors, defaults)
                    .contains(QStringLiteral("Pengaturan")));
    EXPECT_EQ(settingsResults(QStringLiteral("pengaturan"), defaults).size(), 3);
    EXPECT_EQ(MeetingNotesSettingsSearchResult{SettingsCategory::notifications}.id(),
              QStringLiteral("notifications"));
}

} // namespace
} // namespace corvel
