#pragma once

#include "notices/AppNoticeInboxPersisting.h"

#include <QString>

#include <memory>

namespace corvel {

// One compact JSON file per account in `directoryPath`, written atomically.
// The files are a few kilobytes at most (the inbox is bounded), so they are
// read and written in one piece.
class FileAppNoticeInboxStore final : public AppNoticeInboxPersisting {
public:
    explicit FileAppNoticeInboxStore(QString directoryPath);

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

private:
    QString directoryPath_;
};

} // namespace corvel
