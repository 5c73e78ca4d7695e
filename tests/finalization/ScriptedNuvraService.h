#pragma once

#include "assistant/NuvraEventStream.h"
#include "assistant/NuvraRequest.h"
#include "assistant/NuvraStreaming.h"

#include <QList>

#include <memory>

namespace corvel::test {

// An assistant service whose answers the test writes: every request gets a stream, and its feed is
// kept for the test to push events into.
class ScriptedNuvraService final : public NuvraStreaming {
public:
    std::unique_ptr<NuvraEventStream> stream(const NuvraRequest& request) const override {
        auto stream = std::make_unique<NuvraEventStream>();
        requests.append(request);
        feeds.append(stream->feed());
        return stream;
    }

    // Ends every stream still open, so no request waits past the test.
    void finishAll() const {
        for (const NuvraEventStream::Feed& feed : feeds) {
            feed.finish();
        }
    }

    mutable QList<NuvraRequest> requests;
    mutable QList<NuvraEventStream::Feed> feeds;
};

} // namespace corvel::test
