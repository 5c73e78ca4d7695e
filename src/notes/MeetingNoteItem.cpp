#include "notes/MeetingNoteItem.h"

namespace corvel {

QString MeetingNoteItem::id() const {
    if (workspaceID)
        return QStringLiteral("workspace:") + *workspaceID;
    return url.path();
}

QUrl workspaceNoteURL(const QString& id) {
    const QByteArray encoded = QUrl::toPercentEncoding(id, "-._~");
    const QString text =
        QStringLiteral("corvel-workspace://note/") + (encoded.isEmpty() ? id : QString::fromLatin1(encoded));
    return QUrl(text, QUrl::StrictMode);
}

} // namespace corvel
