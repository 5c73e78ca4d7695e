/*
 * Builds the problem reports for failing writes and lost audio, and picks out write errors caused
 * by lack of space.
 */
#include "audio/CaptureProblem.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace corvel {

CaptureProblem CaptureProblem::writeHealth(bool failing, int errorCode) {
    if (!failing) {
        return {Kind::writesResumed, errorCode, QString()};
    }
    return {Kind::writeFailing, errorCode, QString::fromUtf8(std::strerror(errorCode))};
}

CaptureProblem CaptureProblem::overflow(uint64_t lost) {
    // Capped because errorCode is an int; a larger count would not fit.
    const int count = lost > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(lost);
    return {Kind::audioDropped, count, QStringLiteral("%1 captured buffers lost").arg(count)};
}

bool CaptureProblem::isDiskFull() const {
    // Covers a full disk, an exhausted quota and the file size limit.
    return kind == Kind::writeFailing && (errorCode == ENOSPC || errorCode == EDQUOT || errorCode == EFBIG);
}

} // namespace corvel
