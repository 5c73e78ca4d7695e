/*
 * Exception that carries an error kind, a status number and the message text derived from both.
 */
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace corvel {

// Errors of the primary recorder (CoreAudioTapRecorder::RecorderError). Descriptions are fixed
// English text, not localisation keys.
class TapRecorderError : public std::exception {
public:
    enum class Kind {
        tapCreationFailed,
        aggregateDeviceFailed,
        tapPermissionDenied,
        tapFormatUnreadable,
        micDeviceUnavailable,
        notRecording,
    };

    explicit TapRecorderError(Kind kind, int32_t status = 0);

    Kind kind() const { return kind_; }
    int32_t status() const { return status_; }
    QString description() const;
    // The pointer refers to what_, so it is valid only while this exception object lives.
    const char* what() const noexcept override { return what_.c_str(); }

    bool operator==(const TapRecorderError& other) const {
        return kind_ == other.kind_ && status_ == other.status_;
    }

private:
    // Members are initialised in declaration order, so what_ must stay last: its text comes from
    // description(), which reads the two fields above it.
    Kind kind_;
    int32_t status_;
    std::string what_;
};

} // namespace corvel
