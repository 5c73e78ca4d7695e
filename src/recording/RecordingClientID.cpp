/*
 * Derives an identifier by parsing first and hashing only what does not parse; the file variant
 * feeds its base name through the same path.
 */
#include "recording/RecordingClientID.h"

#include "foundation/Text.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace corvel::RecordingClientID {

QUuid clientID(QStringView baseName) {
    if (const auto canonical = text::parseUUID(baseName))
        return *canonical;
    QByteArray bytes = QCryptographicHash::hash(baseName.toUtf8(), QCryptographicHash::Sha256).first(16);
    // The low four bits stay and the high four become 5, so 0xA7 turns into 0x57.
    bytes[6] = static_cast<char>((static_cast<uchar>(bytes[6]) & 0x0F) | 0x50);
    bytes[8] = static_cast<char>((static_cast<uchar>(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

QUuid clientIDOfFile(const QString& path) {
    // completeBaseName drops only the last suffix, so "a.b.wav" is derived from "a.b".
    return clientID(QFileInfo(path).completeBaseName());
}

} // namespace corvel::RecordingClientID
