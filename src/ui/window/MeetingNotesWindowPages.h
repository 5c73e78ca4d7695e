#pragma once

#include "notices/WelcomeStep.h"
#include "ui/window/MeetingNotesDetailPage.h"

#include <QUuid>

class QWidget;

namespace corvel {

class MeetingNotesGlobalSearchPanel;
class MeetingNotesNotePage;
struct MeetingNotesWindowParts;

// The views other parts of the window provide, built for one window from its parts (the composition
// root's record, the window's session and its navigation, see MeetingNotesWindowParts) and a parent.
// Each builder hands a view the few models it shows and connects what the view reports to the
// navigation and the models; the view then follows the models itself. Where the window lacks the
// models a view needs, its builder gives an empty stand-in with the view's name. The window places
// the focused-detail title bar above the pending-meeting, loading, note and settings pages itself.
struct MeetingNotesWindowPages {
    // Left column. Its controls reach the navigation and the models; the window connects the search
    // it asks for.
    static QWidget* navigationSidebar(const MeetingNotesWindowParts& parts, QWidget* parent);
    // The panel inside the global-search overlay, in a frame under `parent`, fed with the notes; the
    // window binds its query and its choices to the search it shows.
    static MeetingNotesGlobalSearchPanel* globalSearchPanel(const MeetingNotesWindowParts& parts,
                                                            QWidget* parent);
    // The bar above a focused page: back home, and the sidebar's expand button while it is collapsed.
    static QWidget* focusedDetailTitlebar(const MeetingNotesWindowParts& parts, QWidget* parent);
    // Built each time the welcome gate opens, at the policy's step.
    static QWidget* welcomeFlow(const MeetingNotesWindowParts& parts, WelcomeStep startingStep,
                                QWidget* parent);
    // Built each time the window asks the settings page for a category (a new navigation id).
    static QWidget* settingsPage(const MeetingNotesWindowParts& parts, QWidget* parent);

    // Detail pages (below the title bar where the window places one).
    static QWidget* homePane(const MeetingNotesWindowParts& parts, QWidget* parent);
    static QWidget* pendingMeetingPage(const MeetingNotesWindowParts& parts, QWidget* parent);
    static QWidget* loadingPane(const MeetingNotesWindowParts& parts, QWidget* parent);
    // The note's page, composed of the pieces below.
    static MeetingNotesNotePage* notePage(const MeetingNotesWindowParts& parts, QWidget* parent);
    // Pieces of the note page: the header, the AI-unavailable banner (shown by the window only while
    // signed out), the tab content.
    static QWidget* noteHeader(const MeetingNotesWindowParts& parts, QWidget* parent);
    static QWidget* aiUnavailableBanner(const MeetingNotesWindowParts& parts, QWidget* parent);
    static QWidget* noteContent(const MeetingNotesWindowParts& parts, QWidget* parent);
    // The summary/transcript switch of the note's tab row, offering the tabs the note has.
    static QWidget* detailTabSwitch(const MeetingNotesWindowParts& parts, QWidget* parent);

    // The right-hand column beside a focused page.
    static QWidget* assistantColumn(const MeetingNotesWindowParts& parts,
                                    MeetingNotesDetailPage::AssistantColumn column, QWidget* parent);
};

} // namespace corvel
