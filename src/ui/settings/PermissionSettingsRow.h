#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace corvel {

class CorvelButton;

// One row of the permissions card: title over description, the state ("granted" green, otherwise red)
// and, while not granted, the button that checks again; then the button to the desktop's sound
// settings where one can be opened. The row's accessible name reads "title: description. state".
// Main thread.
class PermissionSettingsRow : public QWidget {
    Q_OBJECT

public:
    struct Texts {
        QString title;
        QString description;
        QString granted;
        QString notGranted;
        QString grantedSpoken;
        QString notGrantedSpoken;
        QString request;
        QString requestHint;
        QString openSettings;
        QString openSettingsHint;
    };

    // `request` may be empty: the row then never offers to ask. `openSettings` empty: no settings button.
    PermissionSettingsRow(std::function<void()> request, std::function<void()> openSettings,
                          QWidget* parent = nullptr);

    void update(const Texts& texts, bool granted, bool canOpenSettings);

    bool isGranted() const { return granted_; }
    QLabel* status() const { return status_; }
    CorvelButton* requestButton() const { return request_; }
    CorvelButton* openSettingsButton() const { return openSettings_; }

private:
    bool granted_ = false;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* status_ = nullptr;
    CorvelButton* request_ = nullptr;
    CorvelButton* openSettings_ = nullptr;
};

} // namespace corvel
