#include "notes/MeetingNoteItem.h"

#include <algorithm>

namespace corvel {

namespace {

bool isUnreserved(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_' || u == u'~';
}

// The id as it appears in the URL's path: service ids are nearly always plain already, and then they
// need no UTF-8 round trip.
QString encodedID(const QString& id) {
    if (std::all_of(id.cbegin(), id.cend(), isUnreserved)) {
        return id;
    }
    const QByteArray encoded = QUrl::toPercentEncoding(id, "-._~");
    return encoded.isEmpty() ? id : QString::fromLatin1(encoded);
}

} // namespace

QString MeetingNoteItem::id() const {
    if (workspaceID)
        return QStringLiteral("workspace:") + *workspaceID;
    return url.path();
}

QUrl workspaceNoteURL(const QString& id) {
    // A list reload builds thousands of these off one base: the scheme and host are parsed once and
    // each URL only sets its path, which costs a fraction of parsing the whole text again. The path
    // is percent-encoded already and holds only what a path may, so checking it again in strict mode
    // would only cost a second pass over it.
    static const QUrl base(QStringLiteral("corvel-workspace://note"), QUrl::StrictMode);
    QUrl url = base;
    url.setPath(QLatin1Char('/') + encodedID(id), QUrl::TolerantMode);
    return url;
}

} // namespace corvel
