#pragma once

#include "assistant/NuvraEventStream.h"
#include "assistant/NuvraRequest.h"

#include <memory>

namespace corvel {

// Streams the answer to one assistant request. Callers hold the assistant service only through
// this interface, so tests can put a scripted one in its place.
class NuvraStreaming {
public:
    virtual ~NuvraStreaming() = default;

    // Returns at once; the request runs on its own. Cancelling or dropping the stream gives it up.
    virtual std::unique_ptr<NuvraEventStream> stream(const NuvraRequest& request) const = 0;
};

} // namespace corvel
