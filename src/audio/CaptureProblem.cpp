#include "audio/CaptureProblem.h"

#include <cerrno>
#include <cstring>

namespace corvel {

CaptureProblem CaptureProblem::writeHealth(bool failing, int errorCode) {
    if (!failing) {
        return {Kind::writesResumed, errorCode, QString()};
    }
    return {Kind::writeFailing, errorCode, QString::fromUtf8(std::strerror(errorCode))};
}

bool CaptureProblem::isDiskFull() const {
    return kind == Kind::writeFailing && (errorCode == ENOSPC || errorCode == EDQUOT || errorCode == EFBIG);
}

} // namespace corvel
