#pragma once

#include "api/APIError.h"

#include <exception>

namespace corvel {

// The service refused a repair upload's claim for good (or no token could be had for the
// recording's owner before it): the one failure after which the repair loop stops trying.
class RecordingUploadClaimFailure : public std::exception {
public:
    explicit RecordingUploadClaimFailure(APIError cause)
        : cause_(std::move(cause)) {}

    const APIError& cause() const { return cause_; }
    const char* what() const noexcept override { return cause_.what(); }

private:
    APIError cause_;
};

} // namespace corvel
