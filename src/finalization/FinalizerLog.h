#pragma once

#include "foundation/AppLogger.h"

#include <QString>
#include <QUuid>

// How the note finalisation writes its log lines.
namespace corvel::FinalizerLog {

inline Logger lifecycleLog() {
    return AppLogger::lifecycle();
}

// A meeting id as the log lines write it.
inline QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace corvel::FinalizerLog
