#include "ui/settings/SettingsSections.h"

#include "ui/settings/AccountSettingsSection.h"
#include "ui/settings/LegalSettingsSection.h"

namespace corvel {

QList<QWidget*> SettingsSections::build(SettingsCategory category,
                                        const MeetingNotesWindowEnvironment& environment, QWidget* parent) {
    QList<QWidget*> sections;
    switch (category) {
    case SettingsCategory::account:
        if (environment.account != nullptr && environment.defaults != nullptr &&
            environment.clock != nullptr) {
            sections.append(new AccountSettingsSection(*environment.account, *environment.defaults,
                                                       *environment.clock, environment.urlOpener, parent));
        }
        break;
    case SettingsCategory::general:
        if (environment.urlOpener != nullptr && environment.defaults != nullptr) {
            sections.append(new LegalSettingsSection(*environment.urlOpener, *environment.defaults, parent));
        }
        break;
    case SettingsCategory::notifications:
    case SettingsCategory::connectors:
        break;
    }
    return sections;
}

} // namespace corvel
