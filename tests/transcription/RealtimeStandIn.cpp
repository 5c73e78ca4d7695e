/*
 * Starts the bare service listening before the realtime route is built on it; base classes are
 * constructed in declaration order, which guarantees that sequence.
 */
#include "transcription/RealtimeStandIn.h"

#include "support/Coro.h"

namespace corvel::test {

RealtimeStandInServer::RealtimeStandInServer()
    : service(standin::StandInService::bare()) {
    service->listen();
}

RealtimeStandIn::RealtimeStandIn()
    : RealtimeStandInServer()
    , StandInRealtimeRoute(*service) {}

bool RealtimeStandIn::waitForConnection(int count) {
    return spinUntil([&] { return connectionCount() >= count; });
}

} // namespace corvel::test
