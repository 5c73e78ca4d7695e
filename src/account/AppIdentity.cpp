#include "account/AppIdentity.h"

#include <QGuiApplication>

namespace corvel {

std::optional<QString> AppIdentity::bundleIdentifier() {
    const QString name = QGuiApplication::desktopFileName();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace corvel
