#pragma once

namespace corvel::standin {

class StandInService;

// The service's endpoints over `StandInData`, in the service's wire shapes: accounts and
// sessions, entitlement, devices, connectors, notes and summaries, recording status and
// dismissal, ranged audio, repair uploads, workspace sync and assistant answer streams.
class StandInEndpoints {
public:
    static void install(StandInService& service);

private:
    static void installAccounts(StandInService& service);
    static void installDevicesAndConnectors(StandInService& service);
    static void installNotes(StandInService& service);
    static void installRecordings(StandInService& service);
    static void installSync(StandInService& service);
    static void installAssistant(StandInService& service);
};

} // namespace corvel::standin
