#pragma once

#include "api/APIRecordingItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The service's recording rows of one account as the local workspace cache holds them, with the
// account and this device's identifier at the moment they were read.
struct RecordingSnapshot {
    QString ownerID;
    std::optional<QString> deviceID;
    QList<APIRecordingItem> rows;

    friend bool operator==(const RecordingSnapshot&, const RecordingSnapshot&) = default;
};

} // namespace corvel
