#pragma once

#include <QList>
#include <QString>

#include <exception>

#include "foundation/Text.h"

namespace corvel {

class UserDefaults;

// Texts of this library's localisation keys in the app language current in `defaults` ("appLanguage"
// read afresh on every call, so a language change applies to the next text built).
class AccountText {
public:
    static QString localized(const QString& key, const UserDefaults& defaults);
    static QString localizedFormat(const QString& key, const QList<text::FormatArg>& arguments,
                                   const UserDefaults& defaults);
    // The text an error shows to people: the service error's or the browser flow's own text, else
    // the error's diagnostic.
    static QString errorDescription(const std::exception_ptr& error, const UserDefaults& defaults);
};

} // namespace corvel
