/*
 * Defines an exception that carries a kind for code to branch on and a text for logs.
 */
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvel {

// Errors of the fallback recorder (ScreenCaptureRecorder::RecorderError).
class ScreenCaptureRecorderError : public std::exception {
public:
    enum class Kind {
        captureFailed,
        screenRecordingPermissionDenied,
        notRecording,
    };

    explicit ScreenCaptureRecorderError(Kind kind, QString message = {});

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Kind kind_;
    QString message_;
    // Kept as a member because what() returns a pointer into it, which stays valid as long as the
    // exception object lives.
    std::string what_;
};

} // namespace corvel
