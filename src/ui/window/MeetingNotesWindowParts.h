#pragma once

namespace corvel {

class MeetingNotesNavigator;
class MeetingNotesWindowSession;
struct MeetingNotesWindowEnvironment;

// What a notes window's pages are built from: the composition root's record, the window's session
// (notes view model, player, skill store) and its navigation. Each outlives every page built from it.
struct MeetingNotesWindowParts {
    const MeetingNotesWindowEnvironment& environment;
    MeetingNotesWindowSession& session;
    MeetingNotesNavigator& navigator;
};

} // namespace corvel
