/*
 * Passes events from a producer to an awaiting consumer through a shared State. push() and end()
 * change the state and then wake the waiter; nextFrom() loops, re-reading the state after each
 * wake.
 */
#include "api/APIAssistantEventStream.h"

#include <utility>

namespace corvel {

APIAssistantEventStream::APIAssistantEventStream()
    : state_(std::make_shared<State>()) {}

APIAssistantEventStream::~APIAssistantEventStream() {
    // Ending first resumes a suspended next() and runs the termination handler while the producer
    // still exists.
    end(std::nullopt);
    producer_.reset();
}

std::unique_ptr<APIAssistantEventStream> APIAssistantEventStream::failedWith(const APIError& error) {
    auto stream = std::make_unique<APIAssistantEventStream>();
    stream->fail(error);
    return stream;
}

QCoro::Task<std::optional<APIAssistantEvent>> APIAssistantEventStream::next() const {
    return nextFrom(state_);
}

// Holds the state by its own shared pointer, so it can finish after the stream is gone.
QCoro::Task<std::optional<APIAssistantEvent>>
APIAssistantEventStream::nextFrom(std::shared_ptr<State> state) {
    for (;;) {
        if (!state->buffer.empty()) {
            APIAssistantEvent event = std::move(state->buffer.front());
            state->buffer.pop_front();
            co_return event;
        }
        if (state->ended) {
            // Reached with the buffer empty, so earlier events come first. The error is thrown
            // once; later calls give none.
            if (state->error && !state->errorTaken) {
                state->errorTaken = true;
                throw *state->error;
            }
            co_return std::nullopt;
        }
        if (!state->waiter) {
            state->waiter.emplace();
        }
        // A copy, because wake() clears the optional before completing it.
        const AsyncResult<void> waiter = *state->waiter;
        co_await waiter;
    }
}

bool APIAssistantEventStream::hasEnded() const {
    return state_->ended;
}

void APIAssistantEventStream::wake() {
    if (state_->waiter) {
        AsyncResult<void> waiter = *state_->waiter;
        // Cleared before setValue(), so a consumer that resumes and finds nothing waits on a new
        // result, not a completed one.
        state_->waiter.reset();
        waiter.setValue();
    }
}

void APIAssistantEventStream::push(APIAssistantEvent event) {
    if (state_->ended) {
        return;
    }
    state_->buffer.push_back(std::move(event));
    wake();
}

void APIAssistantEventStream::finish() {
    end(std::nullopt);
}

void APIAssistantEventStream::fail(const APIError& error) {
    end(error);
}

void APIAssistantEventStream::end(const std::optional<APIError>& error) {
    if (state_->ended) {
        return;
    }
    state_->ended = true;
    state_->error = error;
    wake();
    // Emptied before the call, so the handler cannot run twice. One set after the end is not run.
    if (std::function<void()> onTermination = std::exchange(onTermination_, {})) {
        onTermination();
    }
}

void APIAssistantEventStream::setOnTermination(std::function<void()> onTermination) {
    onTermination_ = std::move(onTermination);
}

void APIAssistantEventStream::adoptProducer(std::unique_ptr<QObject> producer) {
    producer_ = std::move(producer);
}

} // namespace corvel
