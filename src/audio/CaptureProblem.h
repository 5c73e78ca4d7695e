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
    };

    Kind kind = Kind::writeFailing;
    int errorCode = 0;
    QString detail;

    // What the mix reports about writing: writeFailing with the errno and its text, or writesResumed.
    static CaptureProblem writeHealth(bool failing, int errorCode);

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
