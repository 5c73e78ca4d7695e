#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

class UserDefaults;

// The application language the user chose: the system's, English or Indonesian. Stored as the user
// default "appLanguage" ("en" or "id"); the system choice is stored as the key's absence.
class AppLanguage {
public:
    enum Value { System, English, Indonesian };

    static constexpr QStringView kDefaultsKey = u"appLanguage";

    constexpr AppLanguage(Value value)
        : value_(value) {} // NOLINT: an enumeration with methods

    // Exactly "system", "en" or "id"; any other text gives nothing (callers then use System).
    static std::optional<AppLanguage> fromRawValue(QStringView rawValue);
    // The order in which the settings list the choices.
    static QList<AppLanguage> allCases() { return {System, English, Indonesian}; }
    // The language in use now: "appLanguage" read afresh from `defaults`; absent or unknown is System.
    static AppLanguage current(const UserDefaults& defaults);

    constexpr Value value() const { return value_; }
    QString rawValue() const;
    // The code of the string tables: "en", "id"; nothing for System.
    std::optional<QString> languageCode() const;
    // System: "language_system_default" resolved in the language current in `defaults`; the others
    // are their own names, never translated.
    QString displayName(const UserDefaults& defaults) const;
    // System removes "appLanguage"; the others store their raw value.
    void persist(UserDefaults& defaults) const;

    friend constexpr bool operator==(AppLanguage a, AppLanguage b) { return a.value_ == b.value_; }

private:
    Value value_;
};

} // namespace corvel
