#pragma once

#include "notes/MeetingNoteItem.h"

#include <QString>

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

} // namespace NotePaths

} // namespace corvel
