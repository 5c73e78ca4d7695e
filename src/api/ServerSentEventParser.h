#pragma once

#include "api/ServerSentEvent.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace corvel {

// Splits an event-stream body into events as its bytes arrive.
//
// Lines end at LF, CR LF or a lone CR, also when the CR and the LF arrive in different chunks:
// a line is handed on at its CR at once, and an LF that follows it is skipped. An event is
// dispatched at an empty line, at the next "event:" line and at the end of the body, so a
// source that never sends empty lines still yields each event. Id and retry fields, comments and
// lines without a known field are ignored.
class ServerSentEventParser {
public:
    using Sink = std::function<void(const ServerSentEvent&)>;

    // A longer line ends the parse: no event is that large, and the line would be held in memory.
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

    explicit ServerSentEventParser(Sink sink);

    // False once a line has grown past `kMaxLineBytes`; everything after it is ignored.
    bool feed(QByteArrayView bytes);
    // The body ended: a last line without a break counts, then pending data is dispatched.
    void finish();

private:
    // The index of the first CR or LF at or after `from`, or `bytes.size()`.
    static qsizetype lineBreak(QByteArrayView bytes, qsizetype from);
    bool takeLine(QByteArrayView piece);
    void handleLine(QByteArrayView line);
    void flush();

    Sink sink_;
    QByteArray partialLine_;
    bool skipLineFeed_ = false;
    bool overflowed_ = false;
    QByteArray eventName_;
    QByteArray data_;
    bool hasData_ = false;
};

} // namespace corvel
