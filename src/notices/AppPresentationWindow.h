#pragma once

#include <QString>

#include <optional>

namespace corvel {

// A window the application asks to show once the scenes are up.
enum class AppPresentationWindow {
    welcome,
};

QString rawValue(AppPresentationWindow window);
std::optional<AppPresentationWindow> appPresentationWindowFromRawValue(const QString& rawValue);

} // namespace corvel
