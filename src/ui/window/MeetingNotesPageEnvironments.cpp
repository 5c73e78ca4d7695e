#include "ui/window/MeetingNotesPageEnvironments.h"

#include "ui/window/MeetingNotesWindowEnvironment.h"

namespace corvel::MeetingNotesPageEnvironments {

MeetingNoteDetailEnvironment detail(const MeetingNotesWindowEnvironment& window) {
    MeetingNoteDetailEnvironment detail;
    detail.defaults = window.defaults;
    detail.clock = window.clock;
    detail.reduceMotion = window.reduceMotion;
    detail.urlOpener = window.urlOpener;
    detail.announcer = window.announcer;
    detail.localPlaybackEngines = window.localPlaybackEngines;
    return detail;
}

} // namespace corvel::MeetingNotesPageEnvironments
