#include "support/ProgramSessionBus.h"

namespace corvel::test {
namespace {

// Set once by the test main, before the first test, and cleared after the last.
PrivateSessionBus* programBus = nullptr;
FakeNotificationServer* programNotificationServer = nullptr;

} // namespace

PrivateSessionBus* ProgramSessionBus::bus() {
    return programBus;
}

FakeNotificationServer* ProgramSessionBus::notificationServer() {
    return programNotificationServer;
}

void ProgramSessionBus::install(PrivateSessionBus* bus, FakeNotificationServer* notificationServer) {
    programBus = bus;
    programNotificationServer = notificationServer;
}

} // namespace corvel::test
