#include "api/ServerSentEventParser.h"

#include <utility>

namespace corvel {

namespace {

constexpr QByteArrayView kEventField("event:");
constexpr QByteArrayView kDataField("data:");

QByteArrayView trimmedSpacesAndTabs(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

} // namespace

ServerSentEventParser::ServerSentEventParser(Sink sink)
    : sink_(std::move(sink)) {}

void ServerSentEventParser::feed(QByteArrayView bytes) {
    qsizetype position = 0;
    if (skipLineFeed_ && !bytes.isEmpty()) {
        skipLineFeed_ = false;
        if (bytes[0] == '\n') {
            position = 1;
        }
    }
    while (position < bytes.size()) {
        qsizetype breakAt = position;
        while (breakAt < bytes.size() && bytes[breakAt] != '\n' && bytes[breakAt] != '\r') {
            ++breakAt;
        }
        if (breakAt == bytes.size()) {
            partialLine_.append(bytes.sliced(position));
            return;
        }
        const QByteArrayView piece = bytes.sliced(position, breakAt - position);
        if (partialLine_.isEmpty()) {
            handleLine(piece);
        } else {
            partialLine_.append(piece);
            const QByteArray line = std::exchange(partialLine_, QByteArray());
            handleLine(line);
        }
        position = breakAt + 1;
        if (bytes[breakAt] == '\r') {
            if (position == bytes.size()) {
                skipLineFeed_ = true;
            } else if (bytes[position] == '\n') {
                ++position;
            }
        }
    }
}

void ServerSentEventParser::finish() {
    if (!partialLine_.isEmpty()) {
        const QByteArray line = std::exchange(partialLine_, QByteArray());
        handleLine(line);
    }
    skipLineFeed_ = false;
    flush();
}

void ServerSentEventParser::handleLine(QByteArrayView line) {
    if (line.isEmpty()) {
        flush();
        return;
    }
    if (line.startsWith(kEventField)) {
        flush();
        eventName_ = QString::fromUtf8(trimmedSpacesAndTabs(line.sliced(kEventField.size())));
        return;
    }
    if (line.startsWith(kDataField)) {
        dataLines_.append(QString::fromUtf8(trimmedSpacesAndTabs(line.sliced(kDataField.size()))));
    }
}

void ServerSentEventParser::flush() {
    if (dataLines_.isEmpty()) {
        return;
    }
    ServerSentEvent event{std::exchange(eventName_, QString()), dataLines_.join(QLatin1Char('\n'))};
    dataLines_.clear();
    sink_(std::move(event));
}

} // namespace corvel
