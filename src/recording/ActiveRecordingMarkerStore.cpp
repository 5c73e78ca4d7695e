/*
 * Keeps marker files in one folder, which is chosen at construction and stays the same for the
 * store's life. Listing, writing and removing pass through `usableDirectory` before a marker is
 * read, replaced or deleted, and for a fallback folder that repeats the ownership check on disk.
 * Only writing may create the folder. Callers get no error value: problems go to the log or show
 * as an empty list.
 */
#include "recording/ActiveRecordingMarkerStore.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFileWriter.h"
#include "foundation/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace corvel {
namespace {

constexpr char kFolderName[] = "ActiveRecordings";
constexpr char kFallbackFolderName[] = "corvel-active-recordings";

// The runtime folder belongs to one user, so the plain name is enough there. The temporary folder
// is shared, so the effective user id is added: user 1000 gets "corvel-active-recordings-1000". An
// empty variable counts as unset.
QString fallbackDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QLatin1String(kFallbackFolderName));
    return QDir(QDir::tempPath())
        .filePath(QLatin1String(kFallbackFolderName) + u'-' + QString::number(geteuid()));
}

// The folder, and whether it is the fallback.
std::pair<QString, bool>
resolveDirectory(const std::optional<QString>& directory,
                 const ActiveRecordingMarkerStore::AppSupportDirectory& appSupportDirectory) {
    // A folder given by the caller wins and is not marked as a fallback, so the ownership check
    // does not apply to it.
    if (directory)
        return {*directory, false};
    try {
        const QString appSupport =
            appSupportDirectory ? appSupportDirectory() : FilePaths::appSupportDirectory();
        return {QDir(appSupport).filePath(QLatin1String(kFolderName)), false};
    } catch (const FilePaths::FileError&) {
        // The `true` turns on the strict checks in `usableDirectory`. Only a `FileError` leads
        // here; another exception would leave the constructor.
        return {fallbackDirectory(), true};
    }
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ActiveRecordingMarkerStore::ActiveRecordingMarkerStore(std::optional<QString> directory,
                                                       const AppSupportDirectory& appSupportDirectory) {
    std::tie(directoryPath_, isFallback_) = resolveDirectory(directory, appSupportDirectory);
}

// Only builds the path and does not look at the folder, so code that acts on the result must ask
// `usableDirectory` itself.
QString ActiveRecordingMarkerStore::filePath(const QUuid& meetingID) const {
    return QDir(directoryPath_).filePath(ActiveRecordingMarker::fileName(meetingID));
}

std::optional<QString> ActiveRecordingMarkerStore::usableDirectory(bool create, QString* problem) const {
    const QByteArray path = QFile::encodeName(directoryPath_);
    // An ordinary folder is returned without checking its type or owner. With `create` false it is
    // returned even when missing, and listing it then gives no names.
    if (!isFallback_) {
        if (create && !QFileInfo::exists(directoryPath_) && !QDir().mkpath(directoryPath_)) {
            *problem = QStringLiteral("could not create ") + directoryPath_;
            return std::nullopt;
        }
        return directoryPath_;
    }
    // `lstat` describes a link itself, not its target, so a link fails the folder test below;
    // `stat` would let it through.
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
        const int error = errno;
        // Only a missing folder with `create` set goes on to `mkdir`. Other errors, and a missing
        // folder during a listing or removal, end here.
        if (error != ENOENT || !create) {
            *problem = directoryPath_ + QStringLiteral(": ") + systemError(error);
            return std::nullopt;
        }
        // The parent (the runtime or temporary folder) exists; mkdir never follows a planted link.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            *problem = QStringLiteral("could not create ") + directoryPath_ + QStringLiteral(": ") +
                       systemError(errno);
            return std::nullopt;
        }
        // Something else may have taken the name between the first look and `mkdir`, which is why
        // EEXIST is tolerated. This second look fills `status` with what is really there.
        if (::lstat(path.constData(), &status) != 0) {
            *problem = directoryPath_ + QStringLiteral(": ") + systemError(errno);
            return std::nullopt;
        }
    }
    // Folders found and folders just made face the same test.
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        *problem = QStringLiteral("refusing ") + directoryPath_ +
                   QStringLiteral(": not a folder of this user (a link, a file or another owner's)");
        return std::nullopt;
    }
    return directoryPath_;
}

QList<ActiveRecordingMarker> ActiveRecordingMarkerStore::markers() const {
    QString problem;
    const auto directory = usableDirectory(false, &problem);
    if (!directory) {
        // A folder that is simply not there yet is the normal empty case.
        if (isFallback_ && (QFileInfo(directoryPath_).isSymLink() || QFileInfo::exists(directoryPath_)))
            AppLogger::lifecycle().error(QStringLiteral("Active recording marker folder unusable: ") +
                                         problem);
        return {};
    }
    const QDir folder(*directory);
    // The order by name matters: the stable sort below keeps it for markers with equal start
    // times.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QList<ActiveRecordingMarker> markers;
    markers.reserve(names.size());
    for (const QString& name : names) {
        // Exactly the extension "json": not ".JSON", not a save file's "x.json.AbC123".
        const qsizetype dot = name.lastIndexOf(u'.');
        // A name without a dot gives -1 and ".json" gives 0, so both are skipped. "x.json.AbC123"
        // fails because its last extension is "AbC123".
        if (dot <= 0 || QStringView(name).sliced(dot + 1) != u"json")
            continue;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (auto marker = ActiveRecordingMarker::decode(file.readAll()))
            markers.append(std::move(*marker));
    }
    // Starts are stored in whole seconds, so ties can happen; an unstable sort could reorder them
    // between calls.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const ActiveRecordingMarker& a, const ActiveRecordingMarker& b) {
                         return a.startedAt < b.startedAt;
                     });
    return markers;
}

void ActiveRecordingMarkerStore::write(const ActiveRecordingMarker& marker) const {
    QString problem;
    if (!usableDirectory(true, &problem)) {
        AppLogger::lifecycle().error(QStringLiteral("Active recording marker write failed: ") + problem);
        return;
    }
    // The temporary file's name ends in a random suffix, not ".json", so a listing never reads it.
    if (const std::optional<AtomicFileWriter::Failure> failure =
            AtomicFileWriter::replace(filePath(marker.meetingID), marker.encoded())) {
        AppLogger::lifecycle().error(QStringLiteral("Active recording marker write failed: ") +
                                     failure->message);
    }
}

void ActiveRecordingMarkerStore::remove(const QUuid& meetingID) const {
    const QString path = filePath(meetingID);
    const QFileInfo info(path);
    // `exists` follows links and is false for a dangling one, so the link test is needed to have
    // it removed too. Leaving here first also keeps the removal of a marker that was never written
    // out of the log.
    if (!info.exists() && !info.isSymLink())
        return;
    QString problem;
    if (!usableDirectory(false, &problem)) {
        AppLogger::lifecycle().error(QStringLiteral("Active recording marker removal failed: ") + problem);
        return;
    }
    QFile file(path);
    if (!file.remove()) {
        AppLogger::lifecycle().error(QStringLiteral("Active recording marker removal failed: ") +
                                     file.errorString());
    }
}

} // namespace corvel
