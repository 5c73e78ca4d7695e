#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

class CorvelButton;
class CorvelSymbolView;
class UserDefaults;

// Says that system audio may not be recorded yet: a warning line, then "grant" and, where the desktop
// has a settings tool to open, "open system settings". It has no dismiss: it goes when the permission
// comes. Texts follow the app language. Main thread.
class CapturePermissionWarning : public QWidget {
    Q_OBJECT

public:
    CapturePermissionWarning(const UserDefaults& defaults, QWidget* parent = nullptr);

    void retranslate();
    void setOffersSystemSettings(bool offers);

    QLabel* message() const { return message_; }
    CorvelButton* grantButton() const { return grant_; }
    CorvelButton* systemSettingsButton() const { return settings_; }

Q_SIGNALS:
    void grantRequested();
    void systemSettingsRequested();

private:
    const UserDefaults& defaults_;
    CorvelSymbolView* icon_;
    QLabel* message_;
    CorvelButton* grant_;
    CorvelButton* settings_;
};

} // namespace corvel
