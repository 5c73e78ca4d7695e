#pragma once

#include "transcription/RealtimeTranscriptionEvent.h"

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace corvel {

// The events of one realtime session for its single consumer: buffered without limit, ended once.
// Copies share one stream, so a waiting consumer keeps it alive whatever happens to the session.
class RealtimeEventStream {
public:
    RealtimeEventStream();

    // The next event, or nothing once the stream has ended and every buffered event was read.
    QCoro::Task<std::optional<RealtimeTranscriptionEvent>> next() const;

    void yield(RealtimeTranscriptionEvent event) const;
    // Ends the stream; later calls change nothing.
    void end() const;
    bool isEnded() const;

private:
    struct State {
        std::deque<RealtimeTranscriptionEvent> buffered;
        bool ended = false;
        std::coroutine_handle<> waiter;
    };
    struct Arrival;

    void wake() const;

    std::shared_ptr<State> state_;
};

} // namespace corvel
