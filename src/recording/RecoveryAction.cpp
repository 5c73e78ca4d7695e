/*
 * Maps each kind of recovery action to a stable identifier and to the localization key of its
 * button, which is looked up only when the title is requested.
 */
#include "recording/RecoveryAction.h"

#include "foundation/LocalizationSupport.h"

namespace corvel {

QString RecoveryAction::id() const {
    switch (kind_) {
    case Kind::openSystemPreferences:
        // The pane keeps actions for different panes apart: "Privacy_Microphone" gives
        // "openSystemPreferences:Privacy_Microphone".
        return QStringLiteral("openSystemPreferences:") + pane_;
    case Kind::openSettings:
        return QStringLiteral("openSettings");
    case Kind::openNetworkPreferences:
        return QStringLiteral("openNetworkPreferences");
    case Kind::openRecordingsFolder:
        return QStringLiteral("openRecordingsFolder");
    }
    // Reached only by a value outside the enumerators; a new kind needs a case here and in
    // buttonTitleKey.
    return {};
}

QString RecoveryAction::buttonTitleKey() const {
    switch (kind_) {
    case Kind::openSystemPreferences:
        return QStringLiteral("open_system_settings");
    case Kind::openSettings:
        return QStringLiteral("open_settings_button");
    case Kind::openNetworkPreferences:
        return QStringLiteral("open_network_settings");
    case Kind::openRecordingsFolder:
        return QStringLiteral("open_recordings_folder");
    }
    return {};
}

QString RecoveryAction::buttonTitle(const UserDefaults& defaults) const {
    return LocalizationSupport::localizedString(buttonTitleKey(), defaults);
}

} // namespace corvel
