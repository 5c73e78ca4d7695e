/*
 * Shows the system audio and microphone permissions as two rows filled from a status model.
 * Refresh is the one path that writes to the rows: it looks up every string and reads both
 * permissions afresh, so status changes, language changes and showing the card can all call it
 * without saying what changed. Clicks go the other way, through callbacks the constructor builds
 * over the permission manager and the desktop settings. Refresh uses the heading and both rows
 * without null checks, so they are created before anything is connected to it.
 */
#include "ui/settings/PermissionsSettingsSection.h"

#include "audio/PermissionManager.h"
#include "audio/PermissionStatusModel.h"
#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "platform/DesktopSettingsOpener.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelLabel.h"
#include "ui/settings/PermissionSettingsRow.h"
#include "ui/settings/SettingsText.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace corvel {

// The order follows the struct's fields: the availability test first, then the action.
PermissionsSettingsSection::DesktopSettings PermissionsSettingsSection::DesktopSettings::system() {
    return {&DesktopSettingsOpener::isAvailable, &DesktopSettingsOpener::openSoundSettings};
}

PermissionsSettingsSection::PermissionsSettingsSection(PermissionStatusModel& permissions,
                                                       PermissionManager* manager,
                                                       const UserDefaults& defaults, DesktopSettings settings,
                                                       QWidget* parent)
    : QWidget(parent)
    , permissions_(permissions)
    , defaults_(defaults)
    , settings_(std::move(settings)) {
    setObjectName(QStringLiteral("PermissionsSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = corvelLabel(QString(), CorvelTextRole::heading, this, {.wrap = true, .inheritColor = true});
    column->addWidget(heading_);
    // The guard turns null when the manager is destroyed, so a later click does nothing instead of
    // calling through a dangling pointer.
    const QPointer<PermissionManager> guarded = manager;
    // Turns a manager method into a row callback. Without a manager it returns an empty function,
    // which makes the row leave out its request button.
    auto ask = [guarded](void (PermissionManager::*request)()) -> std::function<void()> {
        if (guarded.isNull()) {
            return {};
        }
        return [guarded, request] {
            if (PermissionManager* const target = guarded.data(); target != nullptr) {
                (target->*request)();
            }
        };
    };
    // Both rows get a copy of the same action; if it is empty, neither row has a settings button.
    std::function<void()> open = settings_.openSoundSettings;
    systemAudio_ =
        new PermissionSettingsRow(ask(&PermissionManager::requestAudioCapturePermission), open, this);
    systemAudio_->setObjectName(QStringLiteral("PermissionSettingsRow-systemAudio"));
    microphone_ = new PermissionSettingsRow(ask(&PermissionManager::requestMicrophonePermission), open, this);
    microphone_->setObjectName(QStringLiteral("PermissionSettingsRow-microphone"));
    column->addWidget(systemAudio_);
    column->addWidget(microphone_);
    connect(&permissions_, &PermissionStatusModel::hasAudioCapturePermissionChanged, this,
            &PermissionsSettingsSection::refresh);
    connect(&permissions_, &PermissionStatusModel::hasMicrophonePermissionChanged, this,
            &PermissionsSettingsSection::refresh);
    followAppLanguage(defaults_, this, [this] { refresh(); });
    // The rows hold no text or state of their own yet, so they are filled once here.
    refresh();
}

// No signal reports that a settings tool has become available or gone, so showing the card reads
// that again.
void PermissionsSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void PermissionsSettingsSection::refresh() {
    heading_->setText(SettingsText::localized("permissions", defaults_));
    // One set of texts serves both rows. Only the title and description differ, and they are
    // overwritten between the two updates, so each update has to come before the next row's
    // wording is set.
    PermissionSettingsRow::Texts texts;
    texts.granted = SettingsText::localized("granted", defaults_);
    texts.notGranted = SettingsText::localized("not_granted", defaults_);
    texts.grantedSpoken = SettingsText::localized("accessibility_permission_granted", defaults_);
    texts.notGrantedSpoken = SettingsText::localized("accessibility_permission_not_granted", defaults_);
    texts.request = SettingsText::localized("request_access", defaults_);
    texts.requestHint = SettingsText::localized("accessibility_request_access_hint", defaults_);
    texts.openSettings = SettingsText::localized("open_settings", defaults_);
    texts.openSettingsHint = SettingsText::localized("accessibility_open_settings_hint_perm", defaults_);
    // Calling an empty std::function throws, so its presence is tested first; without the test
    // function the settings buttons stay hidden.
    const bool canOpen = settings_.isAvailable && settings_.isAvailable();

    texts.title = SettingsText::localized("system_audio_capture", defaults_);
    texts.description = SettingsText::localized("capture_audio_from_other_apps", defaults_);
    systemAudio_->update(texts, permissions_.hasAudioCapturePermission(), canOpen);
    texts.title = SettingsText::localized("microphone", defaults_);
    texts.description = SettingsText::localized("capture_your_voice_during_meetings", defaults_);
    microphone_->update(texts, permissions_.hasMicrophonePermission(), canOpen);
}

} // namespace corvel
