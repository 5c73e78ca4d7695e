#pragma once

#include "ui/detail/MeetingNoteDetailEnvironment.h"
#include "ui/onboarding/WelcomeFlowView.h"
#include "ui/settings/SettingsEnvironment.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"

namespace corvel {

struct MeetingNotesWindowEnvironment;

// The records the pages of a notes window are built with, each holding the few members of the window's
// record its page reads. They are taken from the window's record here and nowhere else, so a page
// never sees what it does not show.
namespace MeetingNotesPageEnvironments {

// The summary and transcript tabs of a note, and the page of a meeting in progress.
MeetingNoteDetailEnvironment detail(const MeetingNotesWindowEnvironment& window);
// The window's left column.
MeetingNotesNavigationSidebar::Environment sidebar(const MeetingNotesWindowEnvironment& window);
// The settings page and its sections.
SettingsEnvironment settings(const MeetingNotesWindowEnvironment& window);
// The first-run flow and the sign-in wall.
WelcomeFlowView::Environment welcome(const MeetingNotesWindowEnvironment& window);

} // namespace MeetingNotesPageEnvironments

} // namespace corvel
