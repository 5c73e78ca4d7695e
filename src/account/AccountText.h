#pragma once

#include <QList>
#include <QString>

#include "foundation/Text.h"

namespace corvel {

// Texts of this library's localisation keys in the app language of the moment.
class AccountText {
public:
    static QString localized(const QString& key);
    static QString localizedFormat(const QString& key, const QList<text::FormatArg>& arguments);
};

} // namespace corvel
