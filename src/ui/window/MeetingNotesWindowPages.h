#pragma once

#include "notices/WelcomeStep.h"
#include "ui/window/MeetingNotesDetailPage.h"

#include <QUuid>

class QWidget;

namespace corvel {

class MeetingNotesView;

// The views other parts of the window provide, built for one window: the notes view hands each the
// window (its models, its own view model, player and skill store, and its navigation operations, see
// MeetingNotesView) and a parent. Each builds its view once; the view then follows the models itself.
// Where the window lacks the models a view needs, its builder gives an empty stand-in with the
// view's name. The window places
// the focused-detail title bar above the pending-meeting, loading and settings pages itself, and
// composes the note page from the note pieces below.
struct MeetingNotesWindowPages {
    // Left column and overlays. The sidebar takes its controls' actions from view.sidebarActions().
    static QWidget* navigationSidebar(MeetingNotesView& view, QWidget* parent);
    // The panel inside the global-search overlay: it edits the window's query (homeSearch(),
    // setHomeSearch()) and takes its results' actions from view.globalSearchActions().
    static QWidget* globalSearchPanel(MeetingNotesView& view, QWidget* parent);
    // Built each time the welcome gate opens, at the policy's step.
    static QWidget* welcomeFlow(MeetingNotesView& view, WelcomeStep startingStep, QWidget* parent);
    // Built each time the window asks the settings page for a category (a new navigation id).
    static QWidget* settingsPage(MeetingNotesView& view, QWidget* parent);

    // Detail pages (below the title bar where the window places one).
    static QWidget* homePane(MeetingNotesView& view, QWidget* parent);
    static QWidget* pendingMeetingPage(MeetingNotesView& view, QWidget* parent);
    static QWidget* loadingPane(MeetingNotesView& view, QWidget* parent);
    // Pieces of the note page: the header, the AI-unavailable banner (shown by the window only while
    // signed out), the tab content.
    static QWidget* noteHeader(MeetingNotesView& view, QWidget* parent);
    static QWidget* aiUnavailableBanner(MeetingNotesView& view, QWidget* parent);
    static QWidget* noteContent(MeetingNotesView& view, QWidget* parent);
    // The summary/transcript switch of the note's tab row, offering notesModel().availableTabs().
    static QWidget* detailTabSwitch(MeetingNotesView& view, QWidget* parent);

    // The right-hand column beside a focused page.
    static QWidget* assistantColumn(MeetingNotesView& view, MeetingNotesDetailPage::AssistantColumn column,
                                    QWidget* parent);
};

} // namespace corvel
