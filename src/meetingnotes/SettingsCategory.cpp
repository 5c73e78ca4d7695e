/*
 * Gives each settings category a stable text form and builds its localisation keys from it. One
 * switch supplies the raw values; the reverse lookup, the title key and the subtitle key all go
 * through it, and the localised texts are looked up by those keys in the language the passed
 * defaults hold.
 */
#include "meetingnotes/SettingsCategory.h"

#include "foundation/LocalizationSupport.h"

namespace corvel {

QString settingsCategoryRawValue(SettingsCategory category) {
    switch (category) {
    case SettingsCategory::general:
        return QStringLiteral("general");
    case SettingsCategory::account:
        return QStringLiteral("account");
    case SettingsCategory::notifications:
        return QStringLiteral("notifications");
    case SettingsCategory::connectors:
        break;
    }
    return QStringLiteral("connectors");
}

// Searches with the forward mapping, so the two directions can't drift apart. A case left out of
// allSettingsCategories() would not be found here.
std::optional<SettingsCategory> settingsCategoryFromRawValue(const QString& raw) {
    for (const SettingsCategory category : allSettingsCategories()) {
        if (settingsCategoryRawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

QList<SettingsCategory> allSettingsCategories() {
    return {SettingsCategory::general, SettingsCategory::account, SettingsCategory::notifications,
            SettingsCategory::connectors};
}

QList<SettingsCategory> availableSettingsCategories() {
    return {SettingsCategory::general, SettingsCategory::account, SettingsCategory::notifications};
}

// For account this gives "settings_category_account", and the subtitle key adds "_subtitle" to
// that. Changing a raw value therefore also changes which translations are looked up.
QString settingsCategoryTitleKey(SettingsCategory category) {
    return QStringLiteral("settings_category_") + settingsCategoryRawValue(category);
}

QString settingsCategorySubtitleKey(SettingsCategory category) {
    return settingsCategoryTitleKey(category) + QStringLiteral("_subtitle");
}

QString settingsCategoryTitle(SettingsCategory category, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(settingsCategoryTitleKey(category), defaults);
}

QString settingsCategorySubtitle(SettingsCategory category, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(settingsCategorySubtitleKey(category), defaults);
}

} // namespace corvel
