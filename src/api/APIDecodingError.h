#pragma once

#include "foundation/DescribedError.h"

namespace corvel {

// A response or stored record that does not have the shape its type expects. The description
// names the coding path ("user.email_verified") and what was wrong there, so one log line is
// enough to find the offending member.
class APIDecodingError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

} // namespace corvel
