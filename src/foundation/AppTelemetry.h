#pragma once

#include "foundation/AppTelemetryClient.h"
#include "foundation/AppTelemetryEvent.h"

#include <memory>

namespace corvel {

// The process-wide recorder of anonymous usage events. Nothing is recorded unless the client was
// configured successfully and the user allows collection (the anonymous-diagnostics preference).
// Main thread only.
class AppTelemetry {
public:
    // The one shared instance, made on first use with a ReportingTelemetryClient.
    static AppTelemetry& shared();

    explicit AppTelemetry(std::unique_ptr<AppTelemetryClient> client);

    AppTelemetryClient& client() { return *client_; }
    bool isConfigured() const { return isConfigured_; }
    bool collectionEnabled() const { return collectionEnabled_; }

    // Once, at start-up: configures the client (only the first successful time) and applies the flag.
    void configure(bool collectionEnabled);
    // Whenever the preference changes; an unconfigured object only remembers the flag.
    void setCollectionEnabled(bool enabled);
    // Hands the event to the client when configured and allowed; otherwise drops it silently.
    void record(AppTelemetryEvent event, const TelemetryParameters& parameters = {});

private:
    void applyCollection();

    std::unique_ptr<AppTelemetryClient> client_;
    bool isConfigured_ = false;
    bool collectionEnabled_ = true;
};

} // namespace corvel
