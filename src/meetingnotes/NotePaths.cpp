/*
 * Brings file paths, file URLs and row ids into one comparable form and matches them against note
 * rows. Both matches overloads compare exact strings, so the argument must have gone through
 * normalizedArgument first.
 */
#include "meetingnotes/NotePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace corvel::NotePaths {

QString normalized(const QString& filePath) {
    const QString cleaned = QDir::cleanPath(filePath);
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so a missing "/a/./b.md" becomes
    // "/a/b.md".
    return canonical.isEmpty() ? cleaned : canonical;
}

QString normalizedArgument(const QString& pathOrID) {
    // Row ids are returned untouched, since path cleaning could rewrite them and they would no
    // longer equal item.id().
    if (pathOrID.startsWith(QLatin1String("workspace:"))) {
        return pathOrID;
    }
    if (pathOrID.startsWith(QLatin1String("file:"))) {
        return normalized(QUrl(pathOrID).toLocalFile());
    }
    return normalized(pathOrID);
}

QString normalizedPath(const MeetingNoteItem& item) {
    return item.url.isLocalFile() ? normalized(item.url.toLocalFile()) : QDir::cleanPath(item.url.path());
}

bool matches(const MeetingNoteItem& item, const QString& argument) {
    if (argument.startsWith(QLatin1String("workspace:"))) {
        return item.id() == argument;
    }
    return normalizedPath(item) == argument;
}

bool matches(const MeetingNoteItem& item, const QString& argument, const QHash<QUrl, QString>& resolved) {
    if (argument.startsWith(QLatin1String("workspace:"))) {
        return item.id() == argument;
    }
    const auto known = resolved.constFind(item.url);
    // A row absent from the map is resolved on the spot, which for a local file asks the file
    // system.
    return (known != resolved.constEnd() ? *known : normalizedPath(item)) == argument;
}

QHash<QUrl, QString> resolvedLocalPaths(const QList<MeetingNoteItem>& items) {
    QHash<QUrl, QString> resolved;
    for (const MeetingNoteItem& item : items) {
        if (item.url.isLocalFile()) {
            resolved.insert(item.url, normalizedPath(item));
        }
    }
    return resolved;
}

} // namespace corvel::NotePaths
