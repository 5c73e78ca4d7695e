/*
 * Swaps the shared telemetry object for one around a fresh recording client, on construction and
 * again on destruction.
 */
#include "support/SharedTelemetryOverride.h"

#include "foundation/AppTelemetry.h"

#include <memory>

namespace corvel::test {
namespace {

RecordingTelemetryClient* installShared(bool configures) {
    auto owned = std::make_unique<RecordingTelemetryClient>(configures);
    // The pointer is taken before the move, because AppTelemetry owns the client afterwards.
    RecordingTelemetryClient* client = owned.get();
    AppTelemetry::shared() = AppTelemetry(std::move(owned));
    return client;
}

} // namespace

SharedTelemetryOverride::SharedTelemetryOverride(bool configures)
    : client_(installShared(configures)) {}

SharedTelemetryOverride::~SharedTelemetryOverride() {
    installShared(false);
}

} // namespace corvel::test
