#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace corvel {

class UserDefaults;

// A failed file operation on a note or its audio. Codes follow the file-error numbers the rest of
// the app and its logs already use: 4 no such file, 256 read failed, 257 no permission to read,
// 261 not UTF-8, 512 write failed, 513 no permission to write, 516 file exists, 640 disk full.
class NoteFileError : public std::exception {
public:
    enum Code {
        noSuchFile = 4,
        readUnknown = 256,
        readNoPermission = 257,
        readInapplicableStringEncoding = 261,
        writeUnknown = 512,
        writeNoPermission = 513,
        writeFileExists = 516,
        writeOutOfSpace = 640,
    };

    NoteFileError(Code code, QString path)
        : code_(code)
        , path_(std::move(path)) {}

    // The error of a failed read or write, from the errno it left.
    static NoteFileError fromErrno(int error, const QString& path, bool writing);

    Code code() const { return code_; }
    const QString& path() const { return path_; }
    static QString domain() { return QStringLiteral("file"); }
    // The localised description, in the app language current in `defaults`.
    QString localizedDescription(const UserDefaults& defaults) const;
    const char* what() const noexcept override { return "note file error"; }

private:
    Code code_;
    QString path_;
};

} // namespace corvel
