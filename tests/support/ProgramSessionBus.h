#pragma once

namespace corvel::test {

class FakeNotificationServer;
class PrivateSessionBus;

// The session bus a test program built with the folder flag OWN_BUS runs on: the test main starts it
// before the application object, makes it this process's session bus (QDBusConnection::sessionBus(),
// libsecret, every tool the tests start) and unlocks gnome-keyring on it. With NOTIFICATION_SERVER it
// also puts a notification server double there for the whole run. Tests of such a program share the bus
// one after another, never with another program, so they need no lock on the keyring or the
// notification server's name.
class ProgramSessionBus {
public:
    ProgramSessionBus() = delete;

    // The program's own bus; null without OWN_BUS.
    static PrivateSessionBus* bus();
    // The notification server on it; null without NOTIFICATION_SERVER. What it recorded stays from
    // test to test: clear `notifyCalls` and `closedIds` where that matters.
    static FakeNotificationServer* notificationServer();

    // For the test main.
    static void install(PrivateSessionBus* bus, FakeNotificationServer* notificationServer);
};

} // namespace corvel::test
