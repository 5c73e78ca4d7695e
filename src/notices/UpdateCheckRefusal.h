#pragma once

#include <QString>

namespace corvel {

// Why the application refuses an update check right now, in the updater's
// own error domain.
struct UpdateCheckRefusal {
    static inline const QString errorDomain = QStringLiteral("com.corvel.app.updater");

    QString domain;
    int code = 0;
    QString localizedDescription;

    friend bool operator==(const UpdateCheckRefusal&, const UpdateCheckRefusal&) = default;
};

} // namespace corvel
