#pragma once

class QMessageBox;
class QString;
class QWidget;

namespace corvel {

// The settings pages' confirmations: a warning box that shows its title as its heading, above the
// message, since an undecorated window shows no window title (it is still the window title, which
// screen readers announce). Plain text; the caller adds the buttons. Deleted when it closes. Main thread.
class SettingsConfirmationBox {
public:
    SettingsConfirmationBox() = delete;

    static QMessageBox* make(const QString& title, const QString& message, QWidget* parent);
};

} // namespace corvel
