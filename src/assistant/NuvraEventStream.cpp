/*
 * Hands events from a feed to a coroutine reader through a state that both share. A push appends
 * to the buffer and wakes the reader, which empties the buffer before it looks at the end of the
 * stream, so events pushed before a finish or failure still arrive. The first end counts; later
 * pushes and ends do nothing.
 */
#include "assistant/NuvraEventStream.h"

#include <utility>

namespace corvel {

namespace {

template <typename State>
void wake(State& state) {
    if (state.waiter) {
        // The waiter leaves the state before it is completed, so a reader that resumes at once can
        // install a new one without losing it to the reset.
        AsyncResult<void> waiter = *state.waiter;
        state.waiter.reset();
        waiter.setValue();
    }
}

} // namespace

NuvraEventStream::NuvraEventStream()
    : state_(std::make_shared<State>()) {}

NuvraEventStream::~NuvraEventStream() {
    cancel();
}

QCoro::Task<std::optional<NuvraStreamEvent>> NuvraEventStream::next() const {
    // The read holds its own share of the state, so it can outlast the stream object, whose
    // destructor ends the stream and wakes it.
    return nextFrom(state_);
}

QCoro::Task<std::optional<NuvraStreamEvent>> NuvraEventStream::nextFrom(std::shared_ptr<State> state) {
    for (;;) {
        if (!state->buffer.empty()) {
            NuvraStreamEvent event = std::move(state->buffer.front());
            state->buffer.pop_front();
            co_return event;
        }
        if (state->ended) {
            // The error is thrown once; reads after that return no value, as after a normal end.
            if (state->error && !state->errorTaken) {
                state->errorTaken = true;
                std::rethrow_exception(state->error);
            }
            co_return std::nullopt;
        }
        if (!state->waiter) {
            state->waiter.emplace();
        }
        // The local copy stays usable when `wake` clears the one in the state. After waking, the
        // loop checks the buffer and the end again.
        const AsyncResult<void> waiter = *state->waiter;
        co_await waiter;
    }
}

bool NuvraEventStream::hasEnded() const {
    return state_->ended;
}

void NuvraEventStream::cancel() {
    if (state_->ended) {
        return;
    }
    // Unlike a finish, a cancel throws away events not yet read.
    state_->buffer.clear();
    end(*state_, nullptr);
}

void NuvraEventStream::setOnTermination(std::function<void()> onTermination) {
    state_->onTermination = std::move(onTermination);
}

void NuvraEventStream::end(State& state, std::exception_ptr error) {
    if (state.ended) {
        return;
    }
    state.ended = true;
    state.error = std::move(error);
    wake(state);
    // Taking the callback out first means it runs at most once, and a cancel made from inside it
    // returns early because `ended` is already set.
    if (std::function<void()> onTermination = std::exchange(state.onTermination, {})) {
        onTermination();
    }
}

void NuvraEventStream::Feed::push(const NuvraStreamEvent& event) const {
    if (state_->ended) {
        return;
    }
    state_->buffer.push_back(event);
    wake(*state_);
}

void NuvraEventStream::Feed::finish() const {
    end(*state_, nullptr);
}

void NuvraEventStream::Feed::fail(std::exception_ptr error) const {
    end(*state_, std::move(error));
}

bool NuvraEventStream::Feed::hasEnded() const {
    return state_->ended;
}

} // namespace corvel
