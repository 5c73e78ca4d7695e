/*
 * Turns the window enum into its text form and back. Matching is exact, including case, and
 * unknown text gives none.
 */
#include "notices/AppPresentationWindow.h"

namespace corvel {

QString rawValue(AppPresentationWindow window) {
    switch (window) {
    case AppPresentationWindow::welcome:
        return QStringLiteral("welcome");
    }
    return {};
}

std::optional<AppPresentationWindow> appPresentationWindowFromRawValue(const QString& text) {
    if (text == QLatin1String("welcome")) {
        return AppPresentationWindow::welcome;
    }
    return std::nullopt;
}

} // namespace corvel
