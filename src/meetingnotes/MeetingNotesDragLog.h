#pragma once

#include "foundation/AppLogger.h"

namespace corvel {

// The log channel of note drag and drop ("com.corvel.app.MeetingNotesDrag"), for the debug lines of
// drop handlers. Created on first use; any thread.
Logger meetingNotesDragLogger();

} // namespace corvel
