#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

class ExternalURLOpener;
class UserDefaults;

// The legal block of the general settings: a short description beside buttons that open the privacy
// and terms pages in the browser. Main thread.
class LegalSettingsSection : public QWidget {
    Q_OBJECT

public:
    LegalSettingsSection(ExternalURLOpener& opener, const UserDefaults& defaults, QWidget* parent = nullptr);

private:
    void retranslate();

    const UserDefaults& defaults_;
    QLabel* heading_;
    QLabel* description_;
};

} // namespace corvel
