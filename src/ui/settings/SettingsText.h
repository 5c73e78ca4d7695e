#pragma once

#include "foundation/Text.h"
#include "ui/design/CorvelTheme.h"

#include <QFont>
#include <QList>
#include <QString>

namespace corvel {

class UserDefaults;

// The texts the settings sections share: keys resolved in the app language of the moment. Main thread.
class SettingsText {
public:
    SettingsText() = delete;

    static QString localized(const char* key, const UserDefaults& defaults);
    // The key's text with its placeholders filled; an argument is never read as a format.
    static QString formatted(const char* key, const UserDefaults& defaults,
                             const QList<text::FormatArg>& arguments);
};

} // namespace corvel
