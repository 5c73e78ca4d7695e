/*
 * Maps each settings category to a symbol name; connectors, and a value outside the enum, take the
 * final return, so the result is never empty.
 */
#include "ui/shared/SettingsCategorySymbol.h"

namespace corvel {

QString settingsCategorySymbolName(SettingsCategory category) {
    switch (category) {
    case SettingsCategory::general:
        return QStringLiteral("slider.horizontal.3");
    case SettingsCategory::account:
        return QStringLiteral("person.crop.circle");
    case SettingsCategory::notifications:
        return QStringLiteral("bell");
    case SettingsCategory::connectors:
        break;
    }
    return QStringLiteral("app.connected.to.app.below.fill");
}

} // namespace corvel
