#pragma once

#include <QString>

namespace corvel {

class UserDefaults;

// The one action offered next to a recording error.
class RecoveryAction {
public:
    enum class Kind {
        // A privacy pane of the system settings, such as "Privacy_Microphone".
        openSystemPreferences,
        openSettings,
        openNetworkPreferences,
        openRecordingsFolder,
    };

    static RecoveryAction openSystemPreferences(const QString& pane) {
        return RecoveryAction(Kind::openSystemPreferences, pane);
    }
    static RecoveryAction openSettings() { return RecoveryAction(Kind::openSettings); }
    static RecoveryAction openNetworkPreferences() { return RecoveryAction(Kind::openNetworkPreferences); }
    static RecoveryAction openRecordingsFolder() { return RecoveryAction(Kind::openRecordingsFolder); }

    Kind kind() const { return kind_; }
    // openSystemPreferences only.
    const QString& pane() const { return pane_; }

    // "openSystemPreferences:" directly followed by the pane, or the case name.
    QString id() const;
    QString buttonTitleKey() const;
    // Resolved when read, in the app language current in `defaults`.
    QString buttonTitle(const UserDefaults& defaults) const;

    friend bool operator==(const RecoveryAction&, const RecoveryAction&) = default;

private:
    explicit RecoveryAction(Kind kind, QString pane = {})
        : kind_(kind)
        , pane_(std::move(pane)) {}

    Kind kind_;
    QString pane_;
};

} // namespace corvel
