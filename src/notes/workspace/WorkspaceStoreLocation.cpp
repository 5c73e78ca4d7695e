/*
 * Chooses the paths of the cache database and its audio folder. resolve() takes the Application
 * Support folder and turns to fallback() when that lookup throws a FileError. The fallback tries
 * the runtime folder, then a per-user temporary one, then the home folder.
 */
#include "notes/workspace/WorkspaceStoreLocation.h"

#include "foundation/FilePaths.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace corvel {

namespace {

// An existing directory owned by us that no one else may enter.
bool isPrivateDirectory(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow links, so a symbolic link fails here even when it points to a private
    // directory.
    if (lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // No group or other bit may be set: 0700 & 077 is 0 and passes, 0750 leaves 050 and is
    // refused.
    return info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

} // namespace

WorkspaceStoreLocation WorkspaceStoreLocation::resolve() {
    try {
        const QString support = FilePaths::appSupportDirectory();
        return {support + QStringLiteral("/workspace.sqlite"),
                support + QStringLiteral("/WorkspaceAudioCache")};
    } catch (const FilePaths::FileError&) {
        return fallback();
    }
}

WorkspaceStoreLocation WorkspaceStoreLocation::fallback() {
    QString folder = privateTemporaryDirectory();
    if (folder.isEmpty())
        folder = QDir::homePath();
    return {folder + QStringLiteral("/corvel-workspace.sqlite"),
            folder + QStringLiteral("/WorkspaceAudioCache")};
}

QString WorkspaceStoreLocation::privateTemporaryDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateDirectory(runtime))
        return QDir::cleanPath(runtime);
    const QString ours = QDir::tempPath() + QStringLiteral("/corvel-") + QString::number(getuid());
    const QByteArray native = QFile::encodeName(ours);
    // A folder left by an earlier run gives EEXIST, which is no failure.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // A folder someone else made under that name, or one left open to others, is not used.
    return isPrivateDirectory(ours) ? ours : QString();
}

} // namespace corvel
