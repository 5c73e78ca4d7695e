#pragma once

class QWidget;

namespace corvel {

class MenuItemButton;
class UserDefaults;

// The quit row every menu of the panel ends with.
class MenuQuitRow {
public:
    MenuQuitRow() = delete;

    static MenuItemButton* make(QWidget* parent);
    static void retranslate(MenuItemButton* row, const UserDefaults& defaults);
};

} // namespace corvel
