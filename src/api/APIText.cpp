/*
 * Looks up localised texts and fills their placeholders with numbers or text. The filling variants
 * all go through `localized` first, which asks for the current language on each call, so a
 * language change shows the next time a text is fetched, while strings already handed out stay as
 * they were.
 */
#include "api/APIText.h"

#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

namespace corvel {

QString APIText::localized(const QString& key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(key, AppLanguage::current(defaults));
}

QString APIText::localizedInteger(const QString& key, qint64 value, const UserDefaults& defaults) {
    return text::fillPlaceholders(localized(key, defaults), {value});
}

QString APIText::localizedIntegers(const QString& key, qint64 first, qint64 second,
                                   const UserDefaults& defaults) {
    return text::fillPlaceholders(localized(key, defaults), {first, second});
}

QString APIText::localizedText(const QString& key, const QString& value, const UserDefaults& defaults) {
    return text::fillPlaceholders(localized(key, defaults), {value});
}

} // namespace corvel
