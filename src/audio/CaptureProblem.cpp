#include "audio/CaptureProblem.h"

#include <cerrno>

namespace corvel {

bool CaptureProblem::isDiskFull() const {
    return kind == Kind::writeFailing && (errorCode == ENOSPC || errorCode == EDQUOT || errorCode == EFBIG);
}

} // namespace corvel
