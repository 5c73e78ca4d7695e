#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace corvel::PendingNotePath {

// The audio path with its extension replaced by "md": the pending note beside the recording.
inline QString notePathOf(const QString& audioPath) {
    const QFileInfo info(audioPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".md"));
}

} // namespace corvel::PendingNotePath
