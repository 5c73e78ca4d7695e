/*
 * Wraps a Qt logging category, visible only here, in a Logger built on each call.
 */
#include "meetingnotes/MeetingNotesDragLog.h"

namespace corvel {

namespace {

Q_LOGGING_CATEGORY(meetingNotesDragCategory, "com.corvel.app.MeetingNotesDrag")

} // namespace

Logger meetingNotesDragLogger() {
    return Logger(meetingNotesDragCategory());
}

} // namespace corvel
