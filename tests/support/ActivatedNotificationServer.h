#pragma once

namespace corvel::test {

// A test program started with kArgument serves as a desktop notification server (FakeNotificationServer)
// on the bus that started it, instead of running its tests, and ends when that bus goes away: so a
// private bus can start a notification server on demand (PrivateSessionBus::notificationServerCommand).
class ActivatedNotificationServer {
public:
    static constexpr char kArgument[] = "--corvel-test-notification-server";

    ActivatedNotificationServer() = delete;

    static bool requested(int argc, char** argv);
    // Serves until the bus goes away; the program's exit code.
    static int run(int argc, char** argv);
};

} // namespace corvel::test
