/*
 * Turns the language choice into stored text and back, and into the name shown to the user.
 * current() reads through fromRawValue() and persist() writes through rawValue(), so the two text
 * mappings must stay in step. No state is cached here, so a persisted choice shows up in the next
 * current().
 */
#include "foundation/AppLanguage.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"

namespace corvel {

std::optional<AppLanguage> AppLanguage::fromRawValue(QStringView rawValue) {
    if (rawValue == u"system") {
        return AppLanguage(System);
    }
    if (rawValue == u"en") {
        return AppLanguage(English);
    }
    if (rawValue == u"id") {
        return AppLanguage(Indonesian);
    }
    return std::nullopt;
}

AppLanguage AppLanguage::current(const UserDefaults& defaults) {
    const auto stored = defaults.string(kDefaultsKey.toString());
    if (!stored) {
        return System;
    }
    // Unknown stored text, say "fr", ends as System just as a missing key does.
    return fromRawValue(*stored).value_or(System);
}

QString AppLanguage::rawValue() const {
    switch (value_) {
    case English:
        return QStringLiteral("en");
    case Indonesian:
        return QStringLiteral("id");
    case System:
        break;
    }
    return QStringLiteral("system");
}

std::optional<QString> AppLanguage::languageCode() const {
    if (value_ == System) {
        return std::nullopt;
    }
    return rawValue();
}

QString AppLanguage::displayName(const UserDefaults& defaults) const {
    switch (value_) {
    case English:
        return QStringLiteral("English");
    case Indonesian:
        return QStringLiteral("Bahasa Indonesia");
    case System:
        break;
    }
    // The lookup language comes from `defaults`, not from this object: with "id" stored, the
    // System entry is looked up in Indonesian.
    return LocalizationSupport::localizedString(QStringLiteral("language_system_default"), current(defaults));
}

void AppLanguage::persist(UserDefaults& defaults) const {
    if (value_ == System) {
        // Without the removal an earlier "en" would survive and current() would go on returning
        // English.
        defaults.remove(kDefaultsKey.toString());
    } else {
        defaults.setString(kDefaultsKey.toString(), rawValue());
    }
}

} // namespace corvel
