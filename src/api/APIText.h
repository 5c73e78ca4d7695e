#pragma once

#include <QString>

namespace corvel {

// Texts of this library's localisation keys, looked up in the app language of the moment and
// filled without handing translated text to a C formatter.
class APIText {
public:
    static QString localized(const QString& key);
    static QString localizedInteger(const QString& key, qint64 value);
    static QString localizedIntegers(const QString& key, qint64 first, qint64 second);
    static QString localizedText(const QString& key, const QString& value);
};

} // namespace corvel
