#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace corvel::test {

// A small tmpfs of its own for full-disk and read-only cases, unmounted when the object goes. As root
// (CI) it is mounted on a fresh temporary folder; otherwise in a mount namespace made by `unshare`
// (no privilege needed where user namespaces are allowed) and reached through the namespace holder's
// /proc/<pid>/root. SQLite resolves that link to the folder outside the mount, so tests of the cache
// file need `reachesEveryOpen()`. Shell commands run where the mount is seen through `run`, where
// "$1" is the mount point.
class PrivateTmpfs {
public:
    explicit PrivateTmpfs(qint64 sizeBytes);
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;
    ~PrivateTmpfs();

    // False when no namespace or mount could be made here; `problem()` says why.
    bool isMounted() const { return mounted_; }
    // The mount is at a plain path, so code that resolves links on its way there finds it too.
    bool reachesEveryOpen() const { return direct_; }
    const QString& problem() const { return problem_; }
    // The mount point as this process reaches it.
    QString path(const QString& relative = QString()) const;

    // Runs `command` with sh inside the namespace; true when it exited 0.
    bool run(const QString& command);
    // Fills every free byte with a file named "filler".
    bool fill() { return run(QStringLiteral("cat /dev/zero > \"$1/filler\" 2>/dev/null; true")); }
    bool remountReadOnly() { return run(QStringLiteral("mount -o remount,ro \"$1\"")); }
    // Makes one file read-only (a read-only bind mount over it) while its folder stays writable.
    bool makeFileReadOnly(const QString& relative);

private:
    QTemporaryDir mountPoint_;
    QProcess holder_;
    bool mounted_ = false;
    bool direct_ = false;
    QString problem_;
};

} // namespace corvel::test
