#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// Blocking file primitives of the notes store: strict UTF-8 reads, atomic writes, folder listing,
// with failures as NoteFileError carrying the errno's code. Callers run them off the main thread.
namespace NoteFiles {

struct Metadata {
    QDateTime modified;
    qint64 size = 0;
};

// Modification time and size; throws NoteFileError.
Metadata metadata(const QString& path);
bool exists(const QString& path);
// Up to `maxBytes` bytes (all when absent); throws NoteFileError.
QByteArray readBytes(const QString& path, std::optional<qint64> maxBytes = std::nullopt);
// Throws NoteFileError readInapplicableStringEncoding for bytes that are not UTF-8.
QString decodeUtf8(const QByteArray& bytes, const QString& path);
QString readText(const QString& path);
// The first `maxBytes` of the file as text, cut before the last line feed when the limit was
// reached; without a line feed there, before a character the limit cut in two.
QString readHead(const QString& path, qint64 maxBytes);
// Replaces the file as a whole or not at all; throws NoteFileError.
void writeText(const QString& path, const QString& text);
// Creates the folder with its parents when missing; throws NoteFileError.
void createDirectory(const QString& path);
// The names of the folder's direct entries that are not hidden, in the listing's own order;
// throws NoteFileError.
QStringList visibleEntries(const QString& folder);
// Moves without ever replacing an existing target; throws NoteFileError.
void move(const QString& source, const QString& target);
// Moves to the freedesktop Trash; throws NoteFileError.
void moveToTrash(const QString& path);

} // namespace NoteFiles

} // namespace corvel
