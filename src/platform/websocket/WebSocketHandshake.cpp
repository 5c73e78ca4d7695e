/*
 * Writes the HTTP upgrade request and judges the server's 101 answer to it. Both halves use the
 * same stored key and protocol list: request() sends them, and problemWith() checks that the
 * answer was derived from that key and names only a protocol from that list. One object therefore
 * belongs to one connection attempt, with a new key for each.
 */
#include "platform/websocket/WebSocketHandshake.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace corvel {

namespace {

constexpr char acceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Connection may list several options, so "keep-alive, Upgrade" must match as well; each part is
// trimmed and compared without regard to case.
bool headerHasToken(const QByteArray& value, QByteArrayView token) {
    const QList<QByteArray> parts = value.split(',');
    return std::any_of(parts.begin(), parts.end(), [&](const QByteArray& part) {
        return part.trimmed().compare(token, Qt::CaseInsensitive) == 0;
    });
}

QByteArray hostField(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // A colon within the host means an IPv6 literal, which needs brackets to keep its colons apart
    // from the one before the port.
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const bool secure = url.scheme() == QLatin1String("wss");
    const int defaultPort = secure ? 443 : 80;
    const int port = url.port(defaultPort);
    // The port is named only when it differs from the scheme's default: wss on 443 gives the bare
    // host, wss on 8443 appends ":8443".
    if (port != defaultPort) {
        host += ':' + QByteArray::number(port);
    }
    return host;
}

} // namespace

WebSocketHandshake::WebSocketHandshake(QUrl url, QStringList protocols, QByteArray key)
    : url_(std::move(url))
    , protocols_(std::move(protocols))
    , key_(std::move(key)) {}

QByteArray WebSocketHandshake::randomKey() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toBase64();
}

// The hash covers the key's base64 text as sent, not the 16 bytes it encodes. The 20-byte digest
// becomes 28 base64 characters.
QByteArray WebSocketHandshake::acceptFor(const QByteArray& key) {
    return QCryptographicHash::hash(QByteArray(key + acceptGuid), QCryptographicHash::Sha1).toBase64();
}

bool WebSocketHandshake::isValidProtocol(const QString& protocol) {
    if (protocol.isEmpty()) {
        return false;
    }
    // Accepts visible ASCII except the comma, which also means that toLatin1() in request() loses
    // nothing for a name that passed.
    return std::all_of(protocol.begin(), protocol.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7F && c != QLatin1Char(',');
    });
}

QByteArray WebSocketHandshake::request() const {
    // The request target is path and query only; a fragment is not sent. An empty path becomes "/"
    // because the request line needs a target.
    QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (url_.hasQuery()) {
        target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray text = "GET " + target + " HTTP/1.1\r\n";
    text += "Host: " + hostField(url_) + "\r\n";
    text += "Upgrade: websocket\r\n";
    text += "Connection: Upgrade\r\n";
    text += "Sec-WebSocket-Key: " + key_ + "\r\n";
    text += "Sec-WebSocket-Version: 13\r\n";
    if (!protocols_.isEmpty()) {
        text += "Sec-WebSocket-Protocol: " + protocols_.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    }
    text += "\r\n";
    return text;
}

std::optional<QString> WebSocketHandshake::problemWith(const HttpResponseHead& response) const {
    const auto upgrade = response.header("Upgrade");
    if (!upgrade || upgrade->compare("websocket", Qt::CaseInsensitive) != 0) {
        return QStringLiteral("missing Upgrade: websocket");
    }
    const auto connection = response.header("Connection");
    if (!connection || !headerHasToken(*connection, "upgrade")) {
        return QStringLiteral("missing Connection: Upgrade");
    }
    // An absent header compares unequal to the expected value, so it is reported the same way as a
    // wrong one.
    if (response.header("Sec-WebSocket-Accept") != acceptFor(key_)) {
        return QStringLiteral("wrong Sec-WebSocket-Accept");
    }
    if (const auto extensions = response.header("Sec-WebSocket-Extensions");
        extensions && !extensions->isEmpty()) {
        return QStringLiteral("unrequested extension");
    }
    // A server may leave this header out even when protocols were offered. If present, it must
    // equal one offered name exactly, including case.
    if (const auto protocol = response.header("Sec-WebSocket-Protocol")) {
        if (!protocols_.contains(QString::fromLatin1(*protocol))) {
            return QStringLiteral("unoffered subprotocol");
        }
    }
    return std::nullopt;
}

} // namespace corvel
