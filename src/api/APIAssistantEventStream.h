#pragma once

#include "api/APIAssistantEvent.h"
#include "api/APIError.h"
#include "foundation/AsyncResult.h"

#include <QObject>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

// The events of one assistant answer, in order, as they arrive. The buffer is unbounded, so the
// producer never waits for the consumer. The stream ends once: normally (after `done`, a
// `failed` event or the body's end) or with exactly one `APIError`.
//
// The consumer awaits `next()`; dropping the stream gives it up, which stops the request and
// closes its connection. The producer side (`push`, `finish`, `fail`) is public so that tests and
// fakes of the client can script answers.
class APIAssistantEventStream {
public:
    APIAssistantEventStream();
    APIAssistantEventStream(const APIAssistantEventStream&) = delete;
    APIAssistantEventStream& operator=(const APIAssistantEventStream&) = delete;
    ~APIAssistantEventStream();

    // A stream that has already ended with `error`.
    static std::unique_ptr<APIAssistantEventStream> failedWith(const APIError& error);

    // The next event; none once the stream has ended normally. Throws the stream's error once
    // the events before it have been taken. Safe to await while the stream is dropped: it then
    // ends normally.
    QCoro::Task<std::optional<APIAssistantEvent>> next() const;
    // Ended, whether or not every event has been taken.
    bool hasEnded() const;

    void push(APIAssistantEvent event);
    void finish();
    void fail(const APIError& error);
    // Runs once when the stream ends for any reason, the consumer dropping it included.
    void setOnTermination(std::function<void()> onTermination);
    // Keeps the object that feeds the stream alive exactly as long as the stream.
    void adoptProducer(std::unique_ptr<QObject> producer);

private:
    struct State {
        std::deque<APIAssistantEvent> buffer;
        bool ended = false;
        std::optional<APIError> error;
        bool errorTaken = false;
        std::optional<AsyncResult<void>> waiter;
    };

    static QCoro::Task<std::optional<APIAssistantEvent>> nextFrom(std::shared_ptr<State> state);
    void end(const std::optional<APIError>& error);
    void wake();

    std::shared_ptr<State> state_;
    std::function<void()> onTermination_;
    std::unique_ptr<QObject> producer_;
};

} // namespace corvel
