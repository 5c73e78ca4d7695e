/*
 * Converts pending-meeting states to their text names and back through one table, so both
 * directions agree.
 */
#include "detection/pending/PendingMeetingState.h"

#include <array>
#include <utility>

namespace corvel {
namespace {

// A new state needs a row here and a larger array size. Without a row, rawValue returns a null
// string and the state's text cannot be read back.
constexpr std::array<std::pair<PendingMeetingState, const char16_t*>, 5> kRawValues{{
    {PendingMeetingState::recording, u"recording"},
    {PendingMeetingState::recordingElsewhere, u"recordingElsewhere"},
    {PendingMeetingState::recovering, u"recovering"},
    {PendingMeetingState::awaitingServerNote, u"awaitingServerNote"},
    {PendingMeetingState::failed, u"failed"},
}};

} // namespace

QString rawValue(PendingMeetingState state) {
    for (const auto& [value, raw] : kRawValues) {
        if (value == state) {
            return QString::fromUtf16(raw);
        }
    }
    return {};
}

std::optional<PendingMeetingState> pendingMeetingStateFromRawValue(QStringView raw) {
    for (const auto& [value, text] : kRawValues) {
        if (raw == QStringView(text)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace corvel
