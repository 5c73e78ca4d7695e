/*
 * Cuts arriving bytes into lines and gathers the lines into events. `feed` finds the breaks,
 * `takeLine` joins a piece with text held over from earlier chunks, `handleLine` sorts it by
 * field, and `flush` passes the event to the sink. Chunks must come in order, with `finish` after
 * the last one, or an event still pending is not delivered.
 */
#include "api/ServerSentEventParser.h"

#include <cstring>
#include <utility>

namespace corvel {

namespace {

constexpr QByteArrayView kEventField("event:");
constexpr QByteArrayView kDataField("data:");

// Trims both ends, so spaces and tabs at the edges of a payload are lost.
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

qsizetype ServerSentEventParser::lineBreak(QByteArrayView bytes, qsizetype from) {
    // Two passes of memchr beat one byte loop over both characters by far; CR is rare.
    const char* const begin = bytes.data() + from;
    const auto length = static_cast<size_t>(bytes.size() - from);
    const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', length));
    // The CR search stops at the LF, so a CR it finds is the earlier break: in "ab\r\ncd" the LF
    // is at 3, the CR at 2, and 2 is returned.
    const size_t searched = lineFeed ? static_cast<size_t>(lineFeed - begin) : length;
    const auto* carriageReturn = static_cast<const char*>(std::memchr(begin, '\r', searched));
    const char* const found = carriageReturn ? carriageReturn : lineFeed;
    return found ? from + (found - begin) : bytes.size();
}

bool ServerSentEventParser::feed(QByteArrayView bytes) {
    if (overflowed_) {
        return false;
    }
    qsizetype position = 0;
    // An empty chunk leaves the flag set, since the LF may still follow.
    if (skipLineFeed_ && !bytes.isEmpty()) {
        skipLineFeed_ = false;
        if (bytes[0] == '\n') {
            position = 1;
        }
    }
    while (position < bytes.size()) {
        const qsizetype breakAt = lineBreak(bytes, position);
        if (breakAt == bytes.size()) {
            // Counts the held text too, so small chunks can't get round the limit; exactly
            // `kMaxLineBytes` still passes.
            if (partialLine_.size() + (breakAt - position) > kMaxLineBytes) {
                overflowed_ = true;
                partialLine_.clear();
                return false;
            }
            partialLine_.append(bytes.sliced(position));
            return true;
        }
        if (!takeLine(bytes.sliced(position, breakAt - position))) {
            return false;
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
    return true;
}

bool ServerSentEventParser::takeLine(QByteArrayView piece) {
    if (partialLine_.size() + piece.size() > kMaxLineBytes) {
        overflowed_ = true;
        partialLine_.clear();
        return false;
    }
    // A line that lies whole in one chunk is handled in place, without a copy.
    if (partialLine_.isEmpty()) {
        handleLine(piece);
        return true;
    }
    partialLine_.append(piece);
    const QByteArray line = std::exchange(partialLine_, QByteArray());
    handleLine(line);
    return true;
}

void ServerSentEventParser::finish() {
    // After an overflow, data gathered before it is dropped, not dispatched.
    if (overflowed_) {
        return;
    }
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
        // Comes before the renaming, or pending data would go out under the new name.
        flush();
        eventName_.resize(0);
        eventName_.append(trimmedSpacesAndTabs(line.sliced(kEventField.size())));
        return;
    }
    if (line.startsWith(kDataField)) {
        // Tests the flag, not the buffer, because an empty data line counts: "data:" and then
        // "data:x" give "\nx".
        if (hasData_) {
            data_.append('\n');
        }
        data_.append(trimmedSpacesAndTabs(line.sliced(kDataField.size())));
        hasData_ = true;
    }
}

void ServerSentEventParser::flush() {
    if (!hasData_) {
        return;
    }
    sink_(ServerSentEvent{eventName_, data_});
    // Emptied, not released: the next event reuses the room.
    eventName_.resize(0);
    data_.resize(0);
    hasData_ = false;
}

} // namespace corvel
