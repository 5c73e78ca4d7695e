#pragma once

#include <QDateTime>
#include <QString>

namespace corvel {

// One cached note group row.
struct WorkspaceCachedGroup {
    QString id;
    QString name;
    qint64 position = 0;
    QDateTime updatedAt;

    friend bool operator==(const WorkspaceCachedGroup&, const WorkspaceCachedGroup&) = default;
};

} // namespace corvel
