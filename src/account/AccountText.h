#pragma once

#include <QList>
#include <QString>

#include <exception>

#include "foundation/Text.h"

namespace corvel {

// Texts of this library's localisation keys in the app language of the moment.
class AccountText {
public:
    static QString localized(const QString& key);
    static QString localizedFormat(const QString& key, const QList<text::FormatArg>& arguments);
    // The text an error shows to people: the service error's or the browser flow's own text, else
    // the error's diagnostic.
    static QString errorDescription(const std::exception_ptr& error);
};

} // namespace corvel
