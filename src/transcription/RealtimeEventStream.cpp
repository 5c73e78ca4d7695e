/*
 * Hands realtime transcription events from a producer to one awaiting consumer. yield() and end()
 * change the shared state and wake the consumer; next() takes the oldest buffered event, or
 * suspends through Arrival until one of those calls resumes it. Events yielded before end() are
 * still delivered, and those yielded after it are dropped.
 */
#include "transcription/RealtimeEventStream.h"

#include "foundation/AsyncResult.h"

namespace corvel {

struct RealtimeEventStream::Arrival {
    State* state;
    bool await_ready() const noexcept { return !state->buffered.empty() || state->ended; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { state->waiter = handle; }
    void await_resume() const noexcept {}
};

RealtimeEventStream::RealtimeEventStream()
    : state_(std::make_shared<State>()) {}

QCoro::Task<std::optional<RealtimeTranscriptionEvent>> RealtimeEventStream::next() const {
    const std::shared_ptr<State> state = state_;
    co_await Arrival{state.get()};
    if (state->buffered.empty())
        co_return std::nullopt;
    RealtimeTranscriptionEvent event = std::move(state->buffered.front());
    state->buffered.pop_front();
    co_return event;
}

void RealtimeEventStream::yield(RealtimeTranscriptionEvent event) const {
    if (state_->ended)
        return;
    state_->buffered.push_back(std::move(event));
    wake();
}

void RealtimeEventStream::end() const {
    if (state_->ended)
        return;
    state_->ended = true;
    wake();
}

bool RealtimeEventStream::isEnded() const {
    return state_->ended;
}

// Clears the stored handle before scheduling it, so two yields before the consumer runs resume it
// only once.
void RealtimeEventStream::wake() const {
    // The consumer resumes from the event loop, never inside the producer's call.
    if (const auto waiter = std::exchange(state_->waiter, nullptr))
        detail::resumeOnMainThread(waiter);
}

} // namespace corvel
