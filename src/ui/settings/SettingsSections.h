#pragma once

#include "meetingnotes/SettingsCategory.h"
#include "ui/settings/SettingsEnvironment.h"

#include <QList>

#include <functional>

class QWidget;

namespace corvel {

// The sections of each settings category, top to bottom, built over the window's models for a new page
// (the settings page puts each in a card). A section whose models the window lacks is left out.
class SettingsSections {
public:
    // Makes one section under `parent`; none when the window lacks its models.
    using Builder = std::function<QWidget*(QWidget* parent)>;

    SettingsSections() = delete;

    // One builder per section, top to bottom. `environment` must outlive the builders.
    static QList<Builder> builders(SettingsCategory category, const SettingsEnvironment& environment);
};

} // namespace corvel
