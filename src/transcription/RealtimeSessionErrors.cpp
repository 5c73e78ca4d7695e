/*
 * Maps failures of a realtime session to one of two outcomes: a recoverable interruption or a
 * terminal stop. Each entry point judges a different kind of evidence: an exception, a close code,
 * an upgrade status or an error frame. They share interrupted() and stopped(), which ask the
 * localizer for the text on each call. What no rule recognises ends in stopped().
 */
#include "transcription/RealtimeSessionErrors.h"

#include "platform/websocket/WebSocketError.h"

namespace corvel {

namespace {

bool isRecoverableTransport(WebSocketErrorKind kind) {
    switch (kind) {
    // Linux reports a refused connection only as ECONNREFUSED; it is read as "cannot connect to host",
    // which a reconnect may well cure.
    case WebSocketErrorKind::ConnectionRefused:
    case WebSocketErrorKind::ConnectionReset:
    case WebSocketErrorKind::TimedOut:
    case WebSocketErrorKind::NetworkUnreachable:
        return true;
    default:
        return false;
    }
}

} // namespace

RealtimeSessionErrors::RealtimeSessionErrors(Localizer localizer)
    : localizer_(std::move(localizer)) {}

RealtimeTranscriptionSessionError RealtimeSessionErrors::interrupted() const {
    return RealtimeTranscriptionSessionError::recoverable(
        localizer_(QStringLiteral("live_transcription_interrupted")));
}

RealtimeTranscriptionSessionError RealtimeSessionErrors::stopped() const {
    return RealtimeTranscriptionSessionError::terminal(
        localizer_(QStringLiteral("live_transcription_stopped")));
}

// Rethrows the stored exception so that its type picks the handler. A null pointer, a transport
// error outside the recoverable kinds and an unknown exception type all fall through to stopped().
RealtimeTranscriptionSessionError RealtimeSessionErrors::sessionError(std::exception_ptr error) const {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const RealtimeTranscriptionSessionError& sessionError) {
        return sessionError;
    } catch (const WebSocketError& transportError) {
        if (isRecoverableTransport(transportError.kind()))
            return interrupted();
    } catch (...) {
    }
    return stopped();
}

bool RealtimeSessionErrors::isRecoverableCloseCode(int closeCode) {
    return closeCode == 1001 || closeCode == 1011 || closeCode == 4408 || closeCode == 4429;
}

RealtimeTranscriptionSessionError RealtimeSessionErrors::sessionErrorForCloseCode(int closeCode) const {
    return isRecoverableCloseCode(closeCode) ? interrupted() : stopped();
}

// The status is checked before the error: 503 is recoverable whatever was thrown, while 401 leaves
// the verdict to sessionError(), which can still find a recoverable transport error.
RealtimeTranscriptionSessionError RealtimeSessionErrors::sessionErrorForUpgrade(std::exception_ptr error,
                                                                                int upgradeStatus) const {
    if (upgradeStatus == 429 || (upgradeStatus >= 500 && upgradeStatus <= 599))
        return interrupted();
    return sessionError(std::move(error));
}

RealtimeTranscriptionSessionError
RealtimeSessionErrors::sessionErrorForFrame(const std::optional<RealtimeFrame::FrameError>& error,
                                            std::optional<bool> recoverable) const {
    if (recoverable.value_or(false))
        return interrupted();
    if (error && error->code == QStringLiteral("quota_exceeded")) {
        // Only "day" selects the text for today; another window, or none, gets the monthly one.
        const bool today = error->quotaWindow == QStringLiteral("day");
        return RealtimeTranscriptionSessionError::terminal(
            localizer_(today ? QStringLiteral("live_transcription_quota_stopped_today")
                             : QStringLiteral("live_transcription_quota_stopped_month")));
    }
    return stopped();
}

} // namespace corvel
