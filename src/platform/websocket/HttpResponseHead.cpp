/*
 * Parses the head of an HTTP/1.x response into status, reason and fields, and looks fields up by
 * name. A malformed status line or field rejects the whole head, not just that line.
 */
#include "platform/websocket/HttpResponseHead.h"

namespace corvel {

std::optional<QByteArray> HttpResponseHead::header(QByteArrayView name) const {
    for (const auto& [fieldName, value] : headers) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<HttpResponseHead> HttpResponseHead::parse(QByteArrayView head) {
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    auto withoutCr = [](QByteArray line) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        return line;
    };
    const QByteArray statusLine = withoutCr(lines.first());
    // "HTTP/1.1 101 Switching Protocols"
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ') {
        return std::nullopt;
    }
    // In the example the code sits at indexes 9 to 11, the second space at 12, and the reason
    // starts at 13.
    const QByteArray digits = statusLine.mid(9, 3);
    bool ok = false;
    const int status = digits.toInt(&ok);
    // "HTTP/1.1 200" passes with an empty reason; "HTTP/1.1 2000" fails because index 12 is not a
    // space.
    if (!ok || digits.size() != 3 || status < 100 || (statusLine.size() > 12 && statusLine[12] != ' ')) {
        return std::nullopt;
    }
    HttpResponseHead result;
    result.statusCode = status;
    result.reasonPhrase = statusLine.mid(13);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCr(lines[i]);
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Covers both a missing colon (-1) and an empty name (0).
        if (colon <= 0) {
            return std::nullopt;
        }
        result.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return result;
}

} // namespace corvel
