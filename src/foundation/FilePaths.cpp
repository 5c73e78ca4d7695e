/*
 * Decides where the application's data and recordings live. The folder in use comes from
 * recordingsDirectoryResolution(), which reads the user's choice, tests it on disk at each call
 * and falls back to the default folder, so two calls can differ when a drive goes away in between.
 * Folders are compared and stored in a cleaned, link-resolved form. Only
 * ensureRecordingsDirectory() creates anything on disk.
 */
#include "foundation/FilePaths.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace corvel::FilePaths {
namespace {

bool runsInUnitTestHost() {
    return !qEnvironmentVariableIsEmpty(kUnitTestHostVariable);
}

// Fixed on first use so that every test of one process sees the same folder.
const QString& unitTestAppSupportDirectory() {
    static const QString folder = QDir::tempPath() + QStringLiteral("/corvel-tests-") +
                                  QString::number(QCoreApplication::applicationPid()) + u'/' +
                                  QLatin1String(kAppFolderName);
    return folder;
}

// Dot segments removed and symbolic links resolved as far as the path exists.
QString standardizedResolved(const QString& path) {
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Empty when nothing exists at the path, so a missing folder keeps its cleaned form:
    // "/data/a/../b" becomes "/data/b".
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    return canonical.isEmpty() ? cleaned : canonical;
}

} // namespace

QString appSupportDirectory() {
    // Tested on every call, before the system is asked for a data folder, so a test host does not
    // depend on there being one.
    if (runsInUnitTestHost()) {
        return unitTestAppSupportDirectory();
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty()) {
        throw FileError();
    }
    return base + u'/' + QLatin1String(kAppFolderName);
}

QString defaultRecordingsDirectory() {
    return appSupportDirectory() + u'/' + QLatin1String(kRecordingsFolderName);
}

std::optional<QString> customRecordingsDirectory(const UserDefaults& defaults) {
    const auto stored = defaults.string(QLatin1String(kCustomRecordingsDirectoryKey));
    const auto path = text::trimmedNonEmpty(stored);
    if (!path) {
        return std::nullopt;
    }
    // Resolved again on each read, because links may have changed since the choice was stored, and
    // a folder that was missing then was stored only in its cleaned form.
    return standardizedResolved(*path);
}

void setCustomRecordingsDirectory(const std::optional<QString>& directory, UserDefaults& defaults) {
    const QString key = QLatin1String(kCustomRecordingsDirectoryKey);
    if (!directory) {
        defaults.remove(key);
        return;
    }
    const QString chosen = standardizedResolved(*directory);
    // Both sides get the same treatment, so a link to the default folder counts as the default.
    // Stored as a choice, it would no longer be created by ensureRecordingsDirectory() when
    // missing.
    const QString defaultFolder = standardizedResolved(defaultRecordingsDirectory());
    if (chosen == defaultFolder) {
        defaults.remove(key);
    } else {
        defaults.setString(key, chosen);
    }
}

bool isUsableCustomRecordingsDirectory(const QString& directory) {
    const QString resolved = standardizedResolved(directory);
    const QFileInfo info(resolved);
    // A writable plain file would pass the access() test below, so the kind is checked first.
    if (!info.exists() || !info.isDir()) {
        return false;
    }
    // access() also refuses folders on read-only file systems, which permission bits do not show.
    return ::access(QFile::encodeName(resolved).constData(), W_OK) == 0;
}

RecordingsDirectoryResolution recordingsDirectoryResolution(const UserDefaults& defaults) {
    const QString defaultFolder = defaultRecordingsDirectory();
    const auto custom = customRecordingsDirectory(defaults);
    if (!custom) {
        return RecordingsDirectoryResolution::makeDefault(defaultFolder);
    }
    if (isUsableCustomRecordingsDirectory(*custom)) {
        return RecordingsDirectoryResolution::makeCustom(*custom);
    }
    // The stored choice stays as it is, so the chosen folder is used again as soon as it passes
    // the test.
    return RecordingsDirectoryResolution::makeFallback(defaultFolder, *custom);
}

QString recordingsDirectory(const UserDefaults& defaults) {
    return recordingsDirectoryResolution(defaults).directory;
}

void ensureRecordingsDirectory(const UserDefaults& defaults) {
    const auto resolution = recordingsDirectoryResolution(defaults);
    // A Custom result has just been found to exist and be writable. Fallback goes on, because it
    // uses the default folder, which may still be missing.
    if (resolution.kind == RecordingsDirectoryResolution::Kind::Custom) {
        return;
    }
    const QFileInfo existing(resolution.directory);
    // exists() follows links and is false for one whose target is gone; isSymLink() catches that
    // case, so nothing is created through a dangling link.
    if (existing.exists() || existing.isSymLink()) {
        return;
    }
    const std::filesystem::path path(QFile::encodeName(resolution.directory).toStdString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        throw std::filesystem::filesystem_error("could not create the recordings folder", path, error);
    }
}

QString audioFilePath(const QString& baseName, const UserDefaults& defaults) {
    const QString folder = recordingsDirectory(defaults);
    // The .m4a wins when both files exist. The .wav path is returned without a look at the disk,
    // so callers must expect that it names no file.
    const QString m4a = folder + u'/' + baseName + QStringLiteral(".m4a");
    if (QFileInfo::exists(m4a)) {
        return m4a;
    }
    return folder + u'/' + baseName + QStringLiteral(".wav");
}

} // namespace corvel::FilePaths
