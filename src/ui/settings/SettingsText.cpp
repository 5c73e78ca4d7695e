/*
 * Looks up a text by its key for the defaults passed in and, where arguments are given, fills the
 * placeholders of the text found.
 */
#include "ui/settings/SettingsText.h"

#include "foundation/LocalizationSupport.h"

namespace corvel {

QString SettingsText::localized(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

QString SettingsText::formatted(const char* key, const UserDefaults& defaults,
                                const QList<text::FormatArg>& arguments) {
    return text::fillPlaceholders(localized(key, defaults), arguments);
}

} // namespace corvel
