/*
 * Finds the text for a key by asking the resource bundles in their given order; the first
 * translation that differs from the key wins. With a language chosen in the application, a bundle
 * is asked for that language and then for the development language. Without one, the bundle picks
 * from the system's preferred languages. If no bundle helps, the key itself is returned.
 */
#include "foundation/LocalizationSupport.h"

#include "foundation/AppResourceLocator.h"
#include "foundation/UserDefaults.h"

#include <QLocale>

#include <algorithm>

namespace corvel::LocalizationSupport {
namespace {

// A translation identical to its key counts as missing, so the search goes on.
std::optional<QString> translation(const ResourceBundle& bundle, const QString& key,
                                   QStringView languageCode) {
    auto text = bundle.string(key, languageCode);
    if (text && *text != key) {
        return text;
    }
    return std::nullopt;
}

const QStringList& systemPreferredLanguages() {
    // Read once per process, so a later change of the system languages is not seen until a
    // restart.
    static const QStringList languages = QLocale::system().uiLanguages();
    return languages;
}

} // namespace

QString localizedString(const QString& key, AppLanguage language, const QList<ResourceBundle>& bundles,
                        const QStringList& preferredLanguages) {
    for (const ResourceBundle& bundle : bundles) {
        if (const auto code = language.languageCode()) {
            if (auto text = translation(bundle, key, *code)) {
                return *text;
            }
            // This fallback comes before the next bundle, so an earlier bundle's development text
            // beats a later bundle's text in the chosen language. The test avoids repeating the
            // same lookup.
            if (*code != ResourceBundle::kDevelopmentLanguage) {
                if (auto text = translation(bundle, key, ResourceBundle::kDevelopmentLanguage)) {
                    return *text;
                }
            }
        } else if (const auto chosen = bundle.preferredLocalization(preferredLanguages)) {
            // Only the one localization the bundle picked is tried; a miss moves on to the next
            // bundle.
            if (auto text = translation(bundle, key, *chosen)) {
                return *text;
            }
        }
    }
    return key;
}

QString localizedString(const QString& key, AppLanguage language) {
    return localizedString(key, language, AppResourceLocator::bundles(), systemPreferredLanguages());
}

QString localizedString(const QString& key, const UserDefaults& defaults) {
    return localizedString(key, AppLanguage::current(defaults));
}

// Recognises a text produced under another language setting. The bare key matches too when some
// language has no translation for it.
bool isLocalizedStringOfKey(const QString& text, const QString& key) {
    const QList<AppLanguage> languages = AppLanguage::allCases();
    return std::any_of(languages.cbegin(), languages.cend(),
                       [&](AppLanguage language) { return localizedString(key, language) == text; });
}

} // namespace corvel::LocalizationSupport
