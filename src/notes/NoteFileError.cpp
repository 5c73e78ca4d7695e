/*
 * Reduces errno values to the app's file-error codes, and those codes to a localized message that
 * names the file.
 */
#include "notes/NoteFileError.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <cerrno>

namespace corvel {

NoteFileError NoteFileError::fromErrno(int error, const QString& path, bool writing) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {noSuchFile, path};
    case EACCES:
    case EPERM:
    case EROFS:
        // The same errno yields a different code by operation: EACCES becomes 257 for a read and
        // 513 for a write. The cases for an existing target and a full disk below ignore
        // `writing`.
        return {writing ? writeNoPermission : readNoPermission, path};
    case EEXIST:
    case ENOTEMPTY:
        return {writeFileExists, path};
    case ENOSPC:
    case EDQUOT:
        return {writeOutOfSpace, path};
    default:
        return {writing ? writeUnknown : readUnknown, path};
    }
}

QString NoteFileError::localizedDescription(const UserDefaults& defaults) const {
    const char* key = "note_file_error_unknown";
    switch (code_) {
    case noSuchFile:
        key = "note_file_error_missing";
        break;
    case readNoPermission:
    case writeNoPermission:
        key = "note_file_error_permission";
        break;
    case readInapplicableStringEncoding:
        key = "note_file_error_not_utf8";
        break;
    case writeFileExists:
        key = "note_file_error_exists";
        break;
    case writeOutOfSpace:
        key = "note_file_error_disk_full";
        break;
    // Both unknown codes keep the key set at the top.
    case readUnknown:
    case writeUnknown:
        break;
    }
    const QString format = LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
    // Only the part after the last slash is shown, so "/a/b.md" appears as "b.md".
    return text::fillPlaceholders(format, {path_.section(QLatin1Char('/'), -1)});
}

} // namespace corvel
