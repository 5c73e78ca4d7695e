/*
 * Looks up texts by key in the language the user defaults select. localizedFormat() gets its
 * pattern through localizedText(), so both follow the same choice, and then fills the
 * placeholders.
 */
#include "notices/LocalizedText.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

namespace corvel {

QString localizedText(const UserDefaults& defaults, const QString& key) {
    return LocalizationSupport::localizedString(key, defaults);
}

QString localizedFormat(const UserDefaults& defaults, const QString& key, const QStringList& arguments) {
    QList<text::FormatArg> args;
    for (const QString& argument : arguments) {
        args.append(argument);
    }
    return text::fillPlaceholders(localizedText(defaults, key), args);
}

} // namespace corvel
