/*
 * Keeps one inbox snapshot per owner in a JSON file, next to an in-memory table of the snapshots
 * not yet on disk. save() enters the snapshot in pending_ and queues write() on the worker, while
 * load() looks in pending_ before it opens the file, so a caller reads back its own save at once.
 * pendingMutex_ guards that table alone and is released before load() touches the disk.
 */
#include "notices/FileAppNoticeInboxStore.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFileWriter.h"
#include "foundation/FilePaths.h"
#include "foundation/SerialWorker.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <utility>

namespace corvel {

namespace {

bool keepsUnencoded(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Turns an identifier into text usable as a single path component: "a/b" becomes "a%2Fb" and "é"
// stays as it is. The percent sign is encoded too, so "a%2Fb" becomes "a%252Fb" and the two names
// stay distinct.
std::optional<QString> percentEncoded(const QString& text) {
    QString encoded;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text.at(i).unicode();
        if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(codePoint)) {
            return std::nullopt; // a lone surrogate has no UTF-8 form
        }
        const QString character = QString::fromUcs4(&codePoint, 1);
        if (keepsUnencoded(codePoint)) {
            encoded += character;
            continue;
        }
        for (const char byte : character.toUtf8()) {
            // Where char is signed, a byte such as 0xC3 would be negative without the cast and
            // would not format as two hex digits.
            encoded += QStringLiteral("%%1")
                           .arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'))
                           .toUpper();
        }
    }
    return encoded;
}

void logSaveFailed(int code) {
    AppLogger::lifecycle().notice(LogLine(u"notice_inbox.save_failed").field(u"code", code));
}

} // namespace

FileAppNoticeInboxStore::FileAppNoticeInboxStore(QString directoryPath)
    : directoryPath_(std::move(directoryPath))
    , writer_(std::make_unique<SerialWorker>(QStringLiteral("notice-inbox"))) {}

FileAppNoticeInboxStore::~FileAppNoticeInboxStore() = default;

std::shared_ptr<FileAppNoticeInboxStore> FileAppNoticeInboxStore::inApplicationSupport() {
    try {
        return std::make_shared<FileAppNoticeInboxStore>(
            QDir(FilePaths::appSupportDirectory()).filePath(QStringLiteral("NoticeInbox")));
    } catch (const FilePaths::FileError&) {
        return nullptr;
    }
}

QString FileAppNoticeInboxStore::fileName(const QString& ownerID) {
    return percentEncoded(ownerID).value_or(QStringLiteral("account")) + QStringLiteral(".json");
}

QString FileAppNoticeInboxStore::filePath(const QString& ownerID) const {
    return QDir(directoryPath_).filePath(fileName(ownerID));
}

std::optional<AppNoticeInboxSnapshot> FileAppNoticeInboxStore::load(const QString& ownerID) {
    {
        const std::lock_guard lock(pendingMutex_);
        const auto found = pending_.constFind(ownerID);
        if (found != pending_.constEnd()) {
            return found->snapshot;
        }
    }
    QFile file(filePath(ownerID));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return AppNoticeInboxSnapshot::fromJson(file.readAll());
}

void FileAppNoticeInboxStore::save(const AppNoticeInboxSnapshot& snapshot, const QString& ownerID) {
    // The counter changes outside the mutex, so save() must not run on two threads at once.
    const quint64 sequence = ++nextSequence_;
    {
        const std::lock_guard lock(pendingMutex_);
        // The entry has to exist before the job is posted. Otherwise the worker could finish
        // first, find nothing to erase, and leave the entry behind for good.
        pending_.insert(ownerID, PendingWrite{sequence, snapshot});
    }
    writer_->post([this, snapshot, ownerID, sequence] { write(snapshot, ownerID, sequence); });
}

void FileAppNoticeInboxStore::write(const AppNoticeInboxSnapshot& snapshot, const QString& ownerID,
                                    quint64 sequence) {
    // mkpath() reports only success or failure, so errno is cleared first to keep an older error
    // out of the log.
    errno = 0;
    if (!QDir().mkpath(directoryPath_)) {
        logSaveFailed(errno != 0 ? errno : static_cast<int>(QFileDevice::WriteError));
    } else {
        if (const std::optional<AtomicFileWriter::Failure> failure =
                AtomicFileWriter::replace(filePath(ownerID), snapshot.toCompactJson())) {
            logSaveFailed(failure->errorNumber);
        }
    }
    // Written or failed, the file now says what it will say; a later snapshot still waits its turn.
    const std::lock_guard lock(pendingMutex_);
    // With saves 1 and 2 queued for one owner, the entry already carries sequence 2 when write 1
    // ends, so it stays until write 2 is done.
    const auto found = pending_.find(ownerID);
    if (found != pending_.end() && found->sequence == sequence) {
        pending_.erase(found);
    }
}

QCoro::Task<void> FileAppNoticeInboxStore::flush() {
    // The empty job lines up behind the queued writes, so its end marks theirs.
    co_await writer_->run([] {});
}

} // namespace corvel
