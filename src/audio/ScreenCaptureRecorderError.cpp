/*
 * Builds the readable text of a recorder error once, at construction, from its kind and message.
 */
#include "audio/ScreenCaptureRecorderError.h"

namespace corvel {

ScreenCaptureRecorderError::ScreenCaptureRecorderError(Kind kind, QString message)
    : kind_(kind)
    , message_(std::move(message))
    , what_(description().toStdString()) {}

QString ScreenCaptureRecorderError::description() const {
    switch (kind_) {
    case Kind::captureFailed:
        // Only this kind shows the message, as in "Audio capture failed: No output device found".
        return QStringLiteral("Audio capture failed: ") + message_;
    case Kind::screenRecordingPermissionDenied:
        return QStringLiteral("Sound server access required to capture audio");
    case Kind::notRecording:
        return QStringLiteral("No recording in progress");
    }
    return {};
}

} // namespace corvel
