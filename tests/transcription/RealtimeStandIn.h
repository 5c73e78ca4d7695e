#pragma once

#include "standin/StandInRealtimeRoute.h"
#include "standin/StandInService.h"

#include <memory>

namespace corvel::test {

// The stand-in service's server listening on loopback for the realtime route alone.
struct RealtimeStandInServer {
    RealtimeStandInServer();
    std::unique_ptr<standin::StandInService> service;
};

// The realtime route on a server of its own, with a wait for connections.
class RealtimeStandIn : private RealtimeStandInServer, public standin::StandInRealtimeRoute {
public:
    RealtimeStandIn();

    bool waitForConnection(int count = 1);
};

} // namespace corvel::test
