#pragma once

#include "transcription/RealtimeFrame.h"
#include "transcription/RealtimeTranscriptionSessionError.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace corvel {

// Turns every way a realtime session can end badly into a recoverable or terminal session error whose
// message is the localised text of a fixed key. Transport failures are judged by their symbolic kind.
class RealtimeSessionErrors {
public:
    // Resolves a localisation key to the text shown; the app language at the moment of the call.
    using Localizer = std::function<QString(const QString& key)>;

    explicit RealtimeSessionErrors(Localizer localizer);

    RealtimeTranscriptionSessionError interrupted() const;
    RealtimeTranscriptionSessionError stopped() const;

    // A session error passes unchanged; a refused, reset, timed-out or unreachable connection is
    // recoverable; anything else (host not found, TLS failure, bad answers, cancelling) is terminal.
    RealtimeTranscriptionSessionError sessionError(std::exception_ptr error) const;
    // 1001, 1011, 4408 and 4429 are recoverable; every other code is terminal.
    RealtimeTranscriptionSessionError sessionErrorForCloseCode(int closeCode) const;
    // A refused upgrade with 429 or 5xx is recoverable; otherwise the error decides.
    RealtimeTranscriptionSessionError sessionErrorForUpgrade(std::exception_ptr error,
                                                             int upgradeStatus) const;
    // An "error" frame: the service's recoverable flag wins; quota errors name their window.
    RealtimeTranscriptionSessionError
    sessionErrorForFrame(const std::optional<RealtimeFrame::FrameError>& error,
                         std::optional<bool> recoverable) const;

    static bool isRecoverableCloseCode(int closeCode);

private:
    Localizer localizer_;
};

} // namespace corvel
