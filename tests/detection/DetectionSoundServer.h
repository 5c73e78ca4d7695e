#pragma once

#include "support/PrivatePulseServer.h"

namespace corvel::test::DetectionSoundServer {

inline constexpr char kMicrophone[] = "detection_mic";
inline constexpr char kSinkMonitor[] = "detection_sink.monitor";

// The detection tests' private server: a null sink, and a null source as the default microphone.
inline bool start(PrivatePulseServer& server) {
    return server.start({QStringLiteral("module-null-sink sink_name=detection_sink rate=48000 channels=2"),
                         QStringLiteral("module-null-source source_name=detection_mic rate=48000")},
                        QString::fromLatin1(kMicrophone));
}

} // namespace corvel::test::DetectionSoundServer
