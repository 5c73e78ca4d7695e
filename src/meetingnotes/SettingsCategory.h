#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// The pages of the settings page. The global search of the window offers the available ones as
// results and opens the chosen one; the raw value is the case name.
enum class SettingsCategory { general, account, notifications, connectors };

QString settingsCategoryRawValue(SettingsCategory category);
// Exact raw values only (letter case included); none for anything else.
std::optional<SettingsCategory> settingsCategoryFromRawValue(const QString& raw);
// Every case, in declaration order.
QList<SettingsCategory> allSettingsCategories();
// The categories offered to the user, in order: general, account, notifications. Connectors' page is
// reached only by asking for it.
QList<SettingsCategory> availableSettingsCategories();

// The localisation keys of the category's title and subtitle.
QString settingsCategoryTitleKey(SettingsCategory category);
QString settingsCategorySubtitleKey(SettingsCategory category);
// The title and subtitle in the app language `defaults` holds at the moment of the call.
QString settingsCategoryTitle(SettingsCategory category, const UserDefaults& defaults);
QString settingsCategorySubtitle(SettingsCategory category, const UserDefaults& defaults);

} // namespace corvel
