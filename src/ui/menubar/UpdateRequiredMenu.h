#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

class CorvelButton;
class MenuItemButton;
class UserDefaults;

// The panel while the service refuses this version: the explanation, the app's own updater while a
// check may run, the download page, and quit. Every text wraps to the panel's width. Texts follow the
// app language. Main thread.
class UpdateRequiredMenu : public QWidget {
    Q_OBJECT

public:
    UpdateRequiredMenu(const UserDefaults& defaults, QWidget* parent = nullptr);

    void retranslate();
    void setCanInstall(bool canInstall);

    QLabel* body() const { return body_; }
    CorvelButton* installButton() const { return install_; }
    CorvelButton* downloadButton() const { return download_; }
    MenuItemButton* quitRow() const { return quit_; }

Q_SIGNALS:
    void installRequested();
    void downloadRequested();
    void quitRequested();

private:
    const UserDefaults& defaults_;
    QLabel* body_;
    CorvelButton* install_;
    CorvelButton* download_;
    MenuItemButton* quit_;
};

} // namespace corvel
