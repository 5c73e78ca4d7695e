#pragma once

#include "api/APIHTTPExchange.h"
#include "api/APIHTTPResponse.h"
#include "foundation/CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <QCoroTask>

#include <atomic>
#include <optional>

namespace corvel {

// One HTTP/1.1 request with a body of megabytes, sent on a connection of its own by a thread of its
// own, awaited on the main thread.
//
// Qt's network access manager hands an upload body to its connection thread 16 KiB at a time, each
// piece a round trip through the thread that sent the request: an 8 MiB repair chunk was 512 trips
// through the main thread, which held a chunk to a tenth of what loopback carries and kept the main
// thread busy for the whole upload. Here the exchange's thread writes the body straight from the
// caller's buffer in large pieces and reads the answer itself.
//
// What it keeps of `APIHTTPExchange`: the idle time-out (no byte moved for `timeoutMs`:
// `APINetworkError`, timedOut), cancellation (`CancellationError`), a refusal body read up to
// `APIHTTPExchange::kRefusalBodyCap`, a failure below HTTP as `APINetworkError`. What it leaves out,
// being meant for uploads to a capability URL: redirects (a 3xx is the answer), cookies, HTTP/2,
// and the network manager's silent resend of a request whose connection dropped (the caller's
// retry decides).
class APIUploadExchange {
public:
    struct Request {
        QByteArray method = "PUT";
        // http or https, without user info.
        QUrl url;
        // Host, Content-Length and Connection are the exchange's own.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int timeoutMs = APIHTTPExchange::kDefaultTimeoutMs;
    };

    // Throws `APINetworkError` when no answer arrives and `CancellationError` when cancelled. The
    // exchange's thread ends before this returns; a coroutine dropped while it waits stops the
    // exchange and waits for its thread briefly.
    static QCoro::Task<APIHTTPResponse> run(Request request, CancellationToken cancellation);

    // The exchange itself, blocking the calling thread (never the main thread) until the answer;
    // polls `stop` and ends with `CancellationError` once it holds.
    static APIHTTPResponse send(const Request& request, const std::atomic<bool>& stop);

    // Reads one HTTP/1.1 answer from the bytes a connection carried, as they come.
    class ResponseReader {
    public:
        explicit ResponseReader(bool answersHead = false)
            : answersHead_(answersHead) {}

        void add(const QByteArray& bytes);
        // The connection ended: an answer framed by the connection's end is whole now.
        void end();
        bool isComplete() const { return complete_; }
        // Whole, or cut short by the body cap; none when incomplete.
        std::optional<APIHTTPResponse> response() const;

    private:
        bool parseHead();
        void takeBody();
        void takeChunkedBody();
        void capReached();

        enum class Framing { length, chunked, untilEnd, none };

        bool answersHead_;
        QByteArray pending_;
        bool headRead_ = false;
        bool complete_ = false;
        bool ended_ = false;
        Framing framing_ = Framing::none;
        qint64 remaining_ = 0;
        // Inside a chunked body: true while the next line is a chunk's size.
        bool awaitingChunkSize_ = true;
        bool inTrailer_ = false;
        APIHTTPResponse response_;
    };
};

} // namespace corvel
