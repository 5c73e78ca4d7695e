#pragma once

#include "notes/MeetingNoteItem.h"

#include <QHash>
#include <QString>
#include <QUrl>

namespace corvel {

// How the notes window compares note paths: cleaned ("." and ".." resolved), and for a file that
// exists, its canonical path (symbolic links resolved).
namespace NotePaths {

QString normalized(const QString& filePath);
// A path handed in by another part of the app: a file path, a file URL's text, or a row id.
QString normalizedArgument(const QString& pathOrID);
// The normalised path of a row: its file's for a local note, its URL's path for a workspace row.
QString normalizedPath(const MeetingNoteItem& item);
// Whether `normalizedArgument` names the row, by path or by id.
bool matches(const MeetingNoteItem& item, const QString& normalizedArgument);
// The same, taking a local row's path from `resolved` (normalised paths by row URL) when it is there:
// resolving asks the file system, so a list resolves its rows once, off the main thread.
bool matches(const MeetingNoteItem& item, const QString& normalizedArgument,
             const QHash<QUrl, QString>& resolved);
// The normalised paths of the local rows, by URL.
QHash<QUrl, QString> resolvedLocalPaths(const QList<MeetingNoteItem>& items);

} // namespace NotePaths

} // namespace corvel
