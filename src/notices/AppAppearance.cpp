/*
 * Gives each appearance a raw text, reads that text back and builds its label key from it, as in
 * "appearance_dark".
 */
#include "notices/AppAppearance.h"

#include "notices/LocalizedText.h"

namespace corvel {

QList<AppAppearance> allAppAppearances() {
    return {AppAppearance::system, AppAppearance::light, AppAppearance::dark};
}

QString rawValue(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("system");
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        return QStringLiteral("dark");
    }
    return {};
}

// Goes through the same texts that rawValue writes, so the match is exact: "dark" is found, while
// "Dark" and an empty text give none.
std::optional<AppAppearance> appAppearanceFromRawValue(const QString& text) {
    for (const AppAppearance appearance : allAppAppearances()) {
        if (rawValue(appearance) == text) {
            return appearance;
        }
    }
    return std::nullopt;
}

QString displayName(AppAppearance appearance, const UserDefaults& defaults) {
    return localizedText(defaults, QStringLiteral("appearance_") + rawValue(appearance));
}

} // namespace corvel
