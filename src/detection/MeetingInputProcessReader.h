#pragma once

#include "detection/MeetingInputProcess.h"

#include "platform/pulse/PulseConnection.h"

#include <functional>
#include <optional>
#include <vector>

namespace corvel {

// Reads which processes of catalogued applications record from the sound server, one entry per
// pid in order of first appearance. Blocking: the monitor's thread only.
//
// A stream's pid is "pipewire.sec.pid" when present (set by PipeWire itself: the host pid of a
// Flatpak app), else "application.process.id". Its identifier is the first of
// "pipewire.access.portal.app_id", "application.id" and "application.process.binary" that the
// catalogue knows, else the pid's executable name from procfs. "application.name" is only logged:
// Chromium-based apps share it.
class MeetingInputProcessReader {
public:
    // The executable name of a pid, empty when unreadable. Replaceable for tests.
    using ExecutableName = std::function<QString(qint32 pid)>;

    MeetingInputProcessReader() = delete;

    // None when the server does not answer.
    static std::optional<std::vector<MeetingInputProcess>> read(PulseConnection& connection);

    static std::vector<MeetingInputProcess> classify(const std::vector<PulseSourceOutputInfo>& outputs,
                                                     const std::vector<PulseSourceInfo>& sources,
                                                     const ExecutableName& executableName);

    static QString procfsExecutableName(qint32 pid);
};

} // namespace corvel
