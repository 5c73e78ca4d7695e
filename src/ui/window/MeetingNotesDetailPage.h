#pragma once

#include "notes/MeetingNotesDestination.h"

namespace corvel {

// Which page the detail area shows, and what stands beside it on the right. Decided on every change of
// the values below, in this order: settings; a selected pending meeting that is listed; a loaded note;
// a selected note still loading; else the home page. A selection whose meeting or note is not found
// falls through to the next case. Pure.
struct MeetingNotesDetailPage {
    enum class Kind { settings, pendingMeeting, note, loading, home };
    // The right-hand column: the assistant beside a note (only while its panel is open), its
    // placeholder beside a note whose load still runs (likewise; a load that ended without the note
    // leaves the fallback text alone), the pending meeting's assistant (always).
    enum class AssistantColumn { none, noteAssistant, loadingPlaceholder, pendingAssistant };

    struct Inputs {
        MeetingNotesDestination destination = MeetingNotesDestination::Notes;
        bool hasSelectedMeetingID = false;
        bool selectedMeetingIsListed = false;
        bool hasSelectedNoteID = false;
        bool hasSelectedDetail = false;
        bool selectedNoteIsListed = false;
    };

    // A pending meeting or a note is in focus on the notes page.
    static bool isShowingFocusedDetail(const Inputs& inputs);
    static Kind choose(const Inputs& inputs);
    static AssistantColumn assistantColumn(Kind page, bool isAssistantPanelOpen,
                                           bool isLoadingSelectedContent);
    // Every page but home starts with the focused-detail title bar.
    static bool isFocused(Kind page) { return page != Kind::home; }
};

} // namespace corvel
