#pragma once

#include "ui/design/CorvelIconButton.h"

namespace corvel {

class AppPreferencesModel;
class UserDefaults;

// The button that brings a collapsed sidebar back. It shows only while the preferences hold the
// sidebar collapsed (never without preferences), names itself in the app language, and leaves what a
// press does to its owner (`clicked`). `defaults` and `preferences` are not owned; the composition root
// keeps them alive longer than the window. Main thread.
class MeetingNotesExpandSidebarButton : public CorvelIconButton {
    Q_OBJECT

public:
    MeetingNotesExpandSidebarButton(const UserDefaults& defaults, const AppPreferencesModel* preferences,
                                    QWidget* parent);
};

} // namespace corvel
