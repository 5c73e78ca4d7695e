#pragma once

#include "meetingnotes/SettingsCategory.h"
#include "ui/window/MeetingNotesWindowEnvironment.h"

#include <QList>

class QWidget;

namespace corvel {

// The sections of each settings category, top to bottom, built over the window's models for a new page
// (the settings page puts each in a card). A section whose models the window lacks is left out.
class SettingsSections {
public:
    SettingsSections() = delete;

    static QList<QWidget*> build(SettingsCategory category, const MeetingNotesWindowEnvironment& environment,
                                 QWidget* parent);
};

} // namespace corvel
