/*
 * Maps plain selection flags to a page, and that page to what stands beside it. Callers run choose
 * first and pass its result to assistantColumn; neither keeps any state.
 */
#include "ui/window/MeetingNotesDetailPage.h"

namespace corvel {

bool MeetingNotesDetailPage::isShowingFocusedDetail(const Inputs& inputs) {
    // The IDs alone decide here, whether or not they are found in a list; choose sorts that out
    // afterwards.
    return inputs.destination == MeetingNotesDestination::Notes &&
           (inputs.hasSelectedMeetingID || inputs.hasSelectedNoteID);
}

MeetingNotesDetailPage::Kind MeetingNotesDetailPage::choose(const Inputs& inputs) {
    if (inputs.destination == MeetingNotesDestination::Settings) {
        return Kind::settings;
    }
    // Comes before the detail is looked at, so a detail still held without a selected ID leads to
    // the home page.
    if (!isShowingFocusedDetail(inputs)) {
        return Kind::home;
    }
    // With a listed meeting and a loaded note both present, the meeting wins.
    if (inputs.selectedMeetingIsListed) {
        return Kind::pendingMeeting;
    }
    if (inputs.hasSelectedDetail) {
        return Kind::note;
    }
    if (inputs.selectedNoteIsListed) {
        return Kind::loading;
    }
    return Kind::home;
}

MeetingNotesDetailPage::AssistantColumn
MeetingNotesDetailPage::assistantColumn(Kind page, bool isAssistantPanelOpen, bool isLoadingSelectedContent) {
    switch (page) {
    case Kind::pendingMeeting:
        return AssistantColumn::pendingAssistant;
    case Kind::note:
        return isAssistantPanelOpen ? AssistantColumn::noteAssistant : AssistantColumn::none;
    case Kind::loading:
        // Both conditions must hold: an open panel with a finished load gives no column.
        return isAssistantPanelOpen && isLoadingSelectedContent ? AssistantColumn::loadingPlaceholder
                                                                : AssistantColumn::none;
    case Kind::settings:
    case Kind::home:
        break;
    }
    return AssistantColumn::none;
}

} // namespace corvel
