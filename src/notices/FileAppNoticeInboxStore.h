#pragma once

#include "notices/AppNoticeInboxPersisting.h"

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <mutex>

namespace corvel {

class SerialWorker;

// One compact JSON file per account in `directoryPath`, written atomically.
// The files are a few kilobytes at most (the inbox is bounded), so they are
// read and written in one piece. Writes (which sync the file to disk) run in
// order on a worker thread of the store's own, so the main thread never waits
// for the disk; a load answers with the snapshot still waiting to be written,
// if any. Destroying the store finishes the writes already queued.
class FileAppNoticeInboxStore final : public AppNoticeInboxPersisting {
public:
    explicit FileAppNoticeInboxStore(QString directoryPath);
    ~FileAppNoticeInboxStore() override;

    FileAppNoticeInboxStore(const FileAppNoticeInboxStore&) = delete;
    FileAppNoticeInboxStore& operator=(const FileAppNoticeInboxStore&) = delete;

    // The store in the application-support folder's "NoticeInbox"; none when that folder cannot be
    // determined, in which case the inbox lives in memory only.
    static std::shared_ptr<FileAppNoticeInboxStore> inApplicationSupport();

    const QString& directoryPath() const { return directoryPath_; }

    // The file name of an owner: the identifier with everything but letters,
    // marks and digits percent-encoded as UTF-8, then ".json".
    static QString fileName(const QString& ownerID);
    QString filePath(const QString& ownerID) const;

    std::optional<AppNoticeInboxSnapshot> load(const QString& ownerID) override;
    void save(const AppNoticeInboxSnapshot& snapshot, const QString& ownerID) override;

    // Completes once every write queued so far has run.
    QCoro::Task<void> flush();

private:
    struct PendingWrite {
        quint64 sequence = 0;
        AppNoticeInboxSnapshot snapshot;
    };

    void write(const AppNoticeInboxSnapshot& snapshot, const QString& ownerID, quint64 sequence);

    QString directoryPath_;
    // The latest snapshot queued per owner and not yet written; shared with the writer thread.
    std::mutex pendingMutex_;
    QHash<QString, PendingWrite> pending_;
    quint64 nextSequence_ = 0;
    // Last member: destroyed first, after finishing the writes queued on it, which use the others.
    std::unique_ptr<SerialWorker> writer_;
};

} // namespace corvel
