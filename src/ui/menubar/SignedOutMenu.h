#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace corvel {

class CorvelButton;
class CorvelSymbolView;
class MenuItemButton;
class UserDefaults;

// The panel while nobody is signed in: the reason the service gave for signing the user out, when it
// gave one, the help text, the sign-in button (which opens the main window) and quit. Every text wraps
// to the panel's width. Texts follow the app language. Main thread.
class SignedOutMenu : public QWidget {
    Q_OBJECT

public:
    SignedOutMenu(const UserDefaults& defaults, QWidget* parent = nullptr);

    void retranslate();
    void setInvalidationMessage(const std::optional<QString>& message);

    QLabel* reason() const { return reason_; }
    QLabel* help() const { return help_; }
    CorvelButton* signInButton() const { return signIn_; }
    MenuItemButton* quitRow() const { return quit_; }

Q_SIGNALS:
    void signInRequested();
    void quitRequested();

private:
    const UserDefaults& defaults_;
    QWidget* reasonLine_;
    CorvelSymbolView* reasonIcon_;
    QLabel* reason_;
    QLabel* help_;
    CorvelButton* signIn_;
    MenuItemButton* quit_;
};

} // namespace corvel
