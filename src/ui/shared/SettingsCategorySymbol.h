#pragma once

#include "meetingnotes/SettingsCategory.h"

#include <QString>

namespace corvel {

// The symbol that stands for a settings page wherever the page is offered: the settings page's own
// list and the window's global search.
QString settingsCategorySymbolName(SettingsCategory category);

} // namespace corvel
