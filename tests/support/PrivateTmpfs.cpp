/*
 * Mounts a tmpfs of a given size on a temporary folder for a test and takes it away on
 * destruction. The constructor tries two ways: as root a direct mount, otherwise a shell that
 * holds the mount in its own user and mount namespace. That shell stays up for the object's
 * lifetime, and run() sends it commands over standard input and reads a status line back. path()
 * hides the difference from callers.
 */
#include "support/PrivateTmpfs.h"

#include <sys/mount.h>
#include <unistd.h>

namespace corvel::test {

namespace {

// Reads, runs and answers one command a line until its input closes.
constexpr const char* kHolderScript =
    "mount -t tmpfs -o size=\"$2\" tmpfs \"$1\" || exit 1\n"
    "echo ready\n"
    "while IFS= read -r line; do sh -c \"$line\" sh \"$1\"; echo \"status $?\"; done\n";
constexpr int kAnswerMilliseconds = 30000;

// Empty on a timeout or closed output; callers compare with the exact line they expect, so that
// counts as failure.
QString readLine(QProcess& process) {
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kAnswerMilliseconds))
            return QString();
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

} // namespace

PrivateTmpfs::PrivateTmpfs(qint64 sizeBytes) {
    if (!mountPoint_.isValid()) {
        problem_ = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(sizeBytes);
    if (::geteuid() == 0 && ::mount("tmpfs", mountPoint_.path().toUtf8().constData(), "tmpfs",
                                    MS_NOSUID | MS_NODEV, options.constData()) == 0) {
        direct_ = true;
        mounted_ = true;
        return;
    }
    holder_.setProcessChannelMode(QProcess::SeparateChannels);
    // The sh after the script becomes its $0, so the folder is $1 and the size $2. --map-root-user
    // makes the caller root inside the namespace, which mounting requires.
    holder_.start(QStringLiteral("unshare"),
                  {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                   QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(kHolderScript),
                   QStringLiteral("sh"), mountPoint_.path(), QString::number(sizeBytes)});
    if (!holder_.waitForStarted(kAnswerMilliseconds)) {
        problem_ = QStringLiteral("unshare did not start: ") + holder_.errorString();
        return;
    }
    if (readLine(holder_) != QLatin1String("ready")) {
        problem_ =
            QStringLiteral("no mount namespace here: ") + QString::fromUtf8(holder_.readAllStandardError());
        return;
    }
    mounted_ = true;
}

PrivateTmpfs::~PrivateTmpfs() {
    if (direct_) {
        // Lazily, with every mount made inside it: a file the test left open does not keep it.
        ::umount2(mountPoint_.path().toUtf8().constData(), MNT_DETACH);
        return;
    }
    if (holder_.state() != QProcess::NotRunning) {
        // Its input closed, the holder's loop ends and the namespace with its mount goes.
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(kAnswerMilliseconds))
            holder_.kill();
        holder_.waitForFinished(kAnswerMilliseconds);
    }
}

QString PrivateTmpfs::path(const QString& relative) const {
    if (direct_)
        return relative.isEmpty() ? mountPoint_.path() : mountPoint_.path() + QLatin1Char('/') + relative;
    // The mount is visible only in the holder's namespace, so it is reached through the holder's
    // root in /proc; the path holds while that process runs.
    const QString root = QStringLiteral("/proc/") + QString::number(holder_.processId()) +
                         QStringLiteral("/root") + mountPoint_.path();
    return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

// `command` finds the mount point in $1 either way. For the holder it must be one line and print
// nothing to standard output: the first line that comes back is taken as the status, "status 0"
// for success.
bool PrivateTmpfs::run(const QString& command) {
    if (!mounted_)
        return false;
    if (direct_)
        return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command, QStringLiteral("sh"),
                                                        mountPoint_.path()}) == 0;
    holder_.write(command.toUtf8() + '\n');
    return readLine(holder_) == QLatin1String("status 0");
}

bool PrivateTmpfs::makeFileReadOnly(const QString& relative) {
    // Binding the file onto itself gives it a mount of its own, which can then be made read-only
    // while the rest of the tmpfs stays writable. For a file named a b the shell sees "$1/a b".
    const QString file = QStringLiteral("\"$1/") + relative + QLatin1Char('"');
    return run(QStringLiteral("mount --bind ") + file + QLatin1Char(' ') + file +
               QStringLiteral(" && mount -o remount,bind,ro ") + file);
}

} // namespace corvel::test
