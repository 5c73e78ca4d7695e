#pragma once

#include <QtGlobal>

#include <exception>

namespace corvel {

// The service holds a different number of bytes than the chunk assumed; resume at
// `receivedBytes`, which lies between 0 and the file's size.
class APIRecordingUploadOffsetConflict : public std::exception {
public:
    explicit APIRecordingUploadOffsetConflict(qint64 receivedBytes)
        : receivedBytes_(receivedBytes) {}

    qint64 receivedBytes() const { return receivedBytes_; }
    const char* what() const noexcept override { return "recording upload offset conflict"; }

private:
    qint64 receivedBytes_;
};

} // namespace corvel
