#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvel {

// One cached workspace skill row.
struct WorkspaceCachedSkill {
    QString id;
    QString name;
    QString prompt;
    std::optional<QString> color;
    QDateTime updatedAt;

    friend bool operator==(const WorkspaceCachedSkill&, const WorkspaceCachedSkill&) = default;
};

} // namespace corvel
