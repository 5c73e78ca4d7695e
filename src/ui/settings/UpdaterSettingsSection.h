#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvel {

class AppInfo;
class AppUpdater;
class CorvelButton;
class CorvelSwitch;
class RecordingStatusModel;
class UserDefaults;

// The updates card of the general page: the version and build of this app, the switch of the
// updater's automatic-download flag (read each time the card comes on screen, written only when it
// differs, kept across launches by the updater), and "check for updates", greyed out while the
// updater may not check (a recording runs or is being finalised). The button's state is read again
// when a recording starts or ends and at the press. Main thread.
class UpdaterSettingsSection : public QWidget {
    Q_OBJECT

public:
    // Not owned; all outlive the section. `status` is optional.
    UpdaterSettingsSection(AppUpdater& updater, RecordingStatusModel* status, const AppInfo& info,
                           const UserDefaults& defaults, QWidget* parent = nullptr);

    // "Version 2.3.0 (141)", "Version 2.3.0", or the unknown-version text whenever the version is missing.
    static QString versionText(const AppInfo& info, const UserDefaults& defaults);

    CorvelSwitch* automaticDownloads() const { return automatic_; }
    CorvelButton* checkButton() const { return check_; }
    QLabel* versionLabel() const { return version_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void refreshButton();

    AppUpdater& updater_;
    const AppInfo& info_;
    const UserDefaults& defaults_;
    QLabel* heading_ = nullptr;
    QLabel* automaticTitle_ = nullptr;
    QLabel* automaticDescription_ = nullptr;
    CorvelSwitch* automatic_ = nullptr;
    QLabel* version_ = nullptr;
    CorvelButton* check_ = nullptr;
};

} // namespace corvel
