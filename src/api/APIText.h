#pragma once

#include <QString>

namespace corvel {

class UserDefaults;

// Texts of this library's localisation keys in the app language current in `defaults`, filled
// without handing translated text to a C formatter.
class APIText {
public:
    static QString localized(const QString& key, const UserDefaults& defaults);
    static QString localizedInteger(const QString& key, qint64 value, const UserDefaults& defaults);
    static QString localizedIntegers(const QString& key, qint64 first, qint64 second,
                                     const UserDefaults& defaults);
    static QString localizedText(const QString& key, const QString& value, const UserDefaults& defaults);
};

} // namespace corvel
