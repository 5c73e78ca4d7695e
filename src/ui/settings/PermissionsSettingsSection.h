#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace corvel {

class PermissionManager;
class PermissionStatusModel;
class PermissionSettingsRow;
class UserDefaults;

// The permissions card of the general page: whether the app can record other apps' sound (a tap of the
// output's monitor can be made) and the microphone (the sound server lists a source that is not a
// monitor). "Check again" asks the permission manager to look again; the settings button opens the
// desktop's sound settings and is hidden where no settings tool is known. The rows follow the status
// model; the section keeps no state. Main thread.
class PermissionsSettingsSection : public QWidget {
    Q_OBJECT

public:
    struct DesktopSettings {
        // Read at each redraw.
        std::function<bool()> isAvailable;
        std::function<void()> openSoundSettings;
        // The desktop's own tool (DesktopSettingsOpener).
        static DesktopSettings system();
    };

    // Not owned; all outlive the section. Without a manager the rows never offer to ask.
    PermissionsSettingsSection(PermissionStatusModel& permissions, PermissionManager* manager,
                               const UserDefaults& defaults, DesktopSettings settings,
                               QWidget* parent = nullptr);

    PermissionSettingsRow* systemAudioRow() const { return systemAudio_; }
    PermissionSettingsRow* microphoneRow() const { return microphone_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    PermissionStatusModel& permissions_;
    const UserDefaults& defaults_;
    DesktopSettings settings_;
    QLabel* heading_ = nullptr;
    PermissionSettingsRow* systemAudio_ = nullptr;
    PermissionSettingsRow* microphone_ = nullptr;
};

} // namespace corvel
