#pragma once

namespace corvel {

// The badge on a note's summary tab: the summary is being written, or one arrived that the user has
// not seen yet.
enum class MeetingDetailTabIndicator { InProgress, Arrived };

} // namespace corvel
