#pragma once

#include <QString>

#include <exception>

namespace corvel {

class UserDefaults;

// The recorder controller's own failure: a start while it still holds a recorder (starting,
// recording or stopping).
class RecordingControllerError : public std::exception {
public:
    enum class Code { alreadyRecording };

    static RecordingControllerError alreadyRecording() {
        return RecordingControllerError(Code::alreadyRecording);
    }

    Code code() const { return code_; }
    // The text of "recording_already_in_progress" in the app language current in `defaults`.
    QString errorDescription(const UserDefaults& defaults) const;
    const char* what() const noexcept override { return "alreadyRecording"; }

private:
    explicit RecordingControllerError(Code code)
        : code_(code) {}

    Code code_;
};

} // namespace corvel
