#pragma once

#include "support/RecordingTelemetryClient.h"

namespace corvel::test {

// Gives AppTelemetry::shared() a recording client in its initial state (unconfigured, collection
// allowed) for the life of this object; afterwards the shared instance keeps a client that never
// configures, so nothing recorded later reaches a freed client or the reporting one.
class SharedTelemetryOverride {
public:
    explicit SharedTelemetryOverride(bool configures = true);
    SharedTelemetryOverride(const SharedTelemetryOverride&) = delete;
    SharedTelemetryOverride& operator=(const SharedTelemetryOverride&) = delete;
    ~SharedTelemetryOverride();

    RecordingTelemetryClient& client() const { return *client_; }

private:
    RecordingTelemetryClient* client_;
};

} // namespace corvel::test
