#pragma once

#include "assistant/NuvraStreamEvent.h"
#include "foundation/AsyncResult.h"

#include <QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

// The events of one assistant answer as the consumer sees them. The buffer is unbounded, so the
// producer never waits. The stream ends once: normally or with exactly one error (a
// `NuvraServiceError`, or whatever else the request failed with).
//
// The consumer awaits `next()`. Cancelling or dropping the stream ends it at once and gives up the
// request: from then on nothing more reaches the consumer. The producer writes through a `Feed`,
// which outlives the stream harmlessly.
class NuvraEventStream {
    struct State {
        std::deque<NuvraStreamEvent> buffer;
        bool ended = false;
        std::exception_ptr error;
        bool errorTaken = false;
        std::optional<AsyncResult<void>> waiter;
        std::function<void()> onTermination;
    };

public:
    // The producer's side. Everything written after the stream has ended is dropped.
    class Feed {
    public:
        void push(const NuvraStreamEvent& event) const;
        void finish() const;
        void fail(std::exception_ptr error) const;
        // The stream has ended: cancelled or dropped by the consumer, or finished by the producer.
        bool hasEnded() const;

    private:
        friend class NuvraEventStream;
        explicit Feed(std::shared_ptr<State> state)
            : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    NuvraEventStream();
    NuvraEventStream(const NuvraEventStream&) = delete;
    NuvraEventStream& operator=(const NuvraEventStream&) = delete;
    ~NuvraEventStream();

    // The next event; none once the stream has ended normally. Throws the stream's error once the
    // events before it have been taken.
    QCoro::Task<std::optional<NuvraStreamEvent>> next() const;
    bool hasEnded() const;
    // Ends the stream normally and drops what it still buffers.
    void cancel();

    Feed feed() const { return Feed(state_); }
    // Runs once when the stream ends for any reason, the consumer dropping it included.
    void setOnTermination(std::function<void()> onTermination);

private:
    static QCoro::Task<std::optional<NuvraStreamEvent>> nextFrom(std::shared_ptr<State> state);
    static void end(State& state, std::exception_ptr error);

    std::shared_ptr<State> state_;
};

} // namespace corvel
