#pragma once

#include "foundation/DescribedError.h"

namespace corvel {

// A request body that cannot be written as JSON (a non-finite number, for instance). Thrown
// before anything is sent.
class APIEncodingError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

} // namespace corvel
