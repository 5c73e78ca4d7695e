#pragma once

#include "ui/design/CorvelBannerFrame.h"

class QLabel;

namespace corvel {

class CorvelButton;
class UserDefaults;

// Says that a newer version is advised: the notice's title and wrapping message, and the install
// button, which is disabled while no update check may run. Texts follow the app language. Main thread.
class UpdateAdvisoryMenuBanner : public CorvelBannerFrame {
    Q_OBJECT

public:
    UpdateAdvisoryMenuBanner(const UserDefaults& defaults, QWidget* parent = nullptr);

    void setNotice(const QString& title, const QString& message, bool canInstall);
    void retranslate();

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }
    CorvelButton* installButton() const { return install_; }

Q_SIGNALS:
    void installRequested();

private:
    const UserDefaults& defaults_;
    QLabel* title_;
    QLabel* message_;
    CorvelButton* install_;
};

} // namespace corvel
