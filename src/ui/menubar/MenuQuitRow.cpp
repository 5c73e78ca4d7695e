/*
 * Creates the row without words or a click handler: the caller connects the click, and calls
 * retranslate once before showing it and again whenever the language changes.
 */
#include "ui/menubar/MenuQuitRow.h"

#include "foundation/LocalizationSupport.h"
#include "ui/menubar/MenuItemButton.h"

namespace corvel {

MenuItemButton* MenuQuitRow::make(QWidget* parent) {
    return new MenuItemButton(MenuItemButton::Leading::symbol(QStringLiteral("power")), parent);
}

void MenuQuitRow::retranslate(MenuItemButton* row, const UserDefaults& defaults) {
    const QString quit = LocalizationSupport::localizedString(QStringLiteral("quit"), defaults);
    row->setLabel(quit);
    row->setAccessibleName(quit);
    row->setAccessibleDescription(quit);
}

} // namespace corvel
