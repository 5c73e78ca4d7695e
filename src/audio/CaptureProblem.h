#pragma once

#include <QString>

namespace corvel {

// Something the recorder's owner must hear about while a recording runs, so the recording does
// not keep showing as healthy while nothing (or only silence) reaches the file.
struct CaptureProblem {
    enum class Kind {
        writeFailing,    // chunk writes have failed for a second in a row; `errorCode` is errno
        writesResumed,   // a write succeeded again after writeFailing
        systemAudioLost, // the output monitor stream died and could not be restarted
        microphoneLost,  // the microphone stream died and could not be restarted
        audioDropped,    // captured audio was lost on its way to the file; `errorCode` counts the
                         // buffers or chunks lost since the last report
        soundServerLost, // the sound server went away: both sources are silent until it is back
        soundServerBack, // reconnected after soundServerLost; capture goes on in the same file
    };

    Kind kind = Kind::writeFailing;
    int errorCode = 0;
    QString detail;

    // What the mix reports about writing: writeFailing with the errno and its text, or writesResumed.
    static CaptureProblem writeHealth(bool failing, int errorCode);

    // Audio lost because a hand-off between the capture threads and the disk ran over.
    static CaptureProblem overflow(uint64_t lost);

    // A write failure the user can fix by freeing space (the owner reports it as diskFull).
    bool isDiskFull() const;
    bool operator==(const CaptureProblem&) const = default;
};

// What the recorder knows about its own capture right now.
struct CaptureHealth {
    bool writing = true;
    bool systemAudioLive = false;
    bool microphoneLive = false;
    bool operator==(const CaptureHealth&) const = default;
};

} // namespace corvel
