#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {
class UserDefaults;
}

namespace corvel {

// The look of the whole application: follow the desktop, or force one.
enum class AppAppearance {
    system,
    light,
    dark,
};

QList<AppAppearance> allAppAppearances();
QString rawValue(AppAppearance appearance);
std::optional<AppAppearance> appAppearanceFromRawValue(const QString& rawValue);
// Resolved in the language current in `defaults` at the moment of the call.
QString displayName(AppAppearance appearance, const UserDefaults& defaults);

} // namespace corvel
