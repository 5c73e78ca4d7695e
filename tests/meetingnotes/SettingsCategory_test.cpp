/*
 * Checks that the strings naming settings categories convert back to the same category while near
 * misses are refused, and that titles and subtitles exist in both languages tried, with both tests
 * walking the full category list so an entry added there is covered at once.
 */
#include "meetingnotes/SettingsCategory.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(SettingsCategoryTest, RawValuesAreExact) {
    for (const SettingsCategory category : allSettingsCategories()) {
        EXPECT_EQ(settingsCategoryFromRawValue(settingsCategoryRawValue(category)), category);
    }
    // Matching is exact in case, spaces and spelling: " account" with its leading space and the
    // singular "notification" name no category.
    for (const char* raw : {"Connectors", "GENERAL", "", " account", "notification"}) {
        EXPECT_EQ(settingsCategoryFromRawValue(QString::fromUtf8(raw)), std::nullopt) << raw;
    }
    // List equality makes the order part of the check.
    EXPECT_EQ(availableSettingsCategories(),
              (QList<SettingsCategory>{SettingsCategory::general, SettingsCategory::account,
                                       SettingsCategory::notifications}));
}

// The search reads titles and subtitles of every category, the connectors page's too, in the app
// language of the moment of reading.
TEST(SettingsCategoryTest, TextsFollowTheAppLanguageOfTheMoment) {
    UserDefaults defaults;
    for (const SettingsCategory category : allSettingsCategories()) {
        SCOPED_TRACE(settingsCategoryRawValue(category).toStdString());
        // The language reaches the texts only through the defaults, so each pair must be read
        // before the next persist overwrites it.
        AppLanguage(AppLanguage::English).persist(defaults);
        const QString englishTitle = settingsCategoryTitle(category, defaults);
        const QString englishSubtitle = settingsCategorySubtitle(category, defaults);
        AppLanguage(AppLanguage::Indonesian).persist(defaults);
        const QString indonesianTitle = settingsCategoryTitle(category, defaults);
        const QString indonesianSubtitle = settingsCategorySubtitle(category, defaults);

        // A text equal to its own key would mean that the lookup found no translation.
        EXPECT_NE(englishTitle, settingsCategoryTitleKey(category));
        EXPECT_NE(englishSubtitle, settingsCategorySubtitleKey(category));
        EXPECT_NE(indonesianTitle, settingsCategoryTitleKey(category));
        EXPECT_NE(indonesianSubtitle, settingsCategorySubtitleKey(category));
        // Only subtitles must differ between the languages; titles are not compared, as a word can
        // be the same in both.
        EXPECT_NE(englishSubtitle, indonesianSubtitle);
    }
}

} // namespace
} // namespace corvel
