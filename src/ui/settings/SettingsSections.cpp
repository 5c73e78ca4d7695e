#include "ui/settings/SettingsSections.h"

#include "detection/MeetingDetectionCatalog.h"
#include "foundation/AppInfo.h"
#include "notes/MeetingNotesStore.h"
#include "notices/SystemNotificationController.h"
#include "platform/DesktopApplicationRegistry.h"
#include "platform/DesktopSettingsOpener.h"
#include "ui/settings/AccountSecuritySection.h"
#include "ui/settings/AccountSettingsSection.h"
#include "ui/settings/AppearanceSettingsSection.h"
#include "ui/settings/ConnectorSettingsSection.h"
#include "ui/settings/HiddenMeetingsDetailPage.h"
#include "ui/settings/LegalSettingsSection.h"
#include "ui/settings/MeetingDetectionSettingsSection.h"
#include "ui/settings/NotificationSettingsSection.h"
#include "ui/settings/PermissionsSettingsSection.h"
#include "ui/settings/UpdaterSettingsSection.h"

#include <QDesktopServices>

namespace corvel {

namespace {

QList<QWidget*> generalSections(const MeetingNotesWindowEnvironment& environment, QWidget* parent) {
    QList<QWidget*> sections;
    if (environment.permissions != nullptr && environment.defaults != nullptr) {
        sections.append(new PermissionsSettingsSection(
            *environment.permissions, environment.permissionManager, *environment.defaults,
            PermissionsSettingsSection::DesktopSettings::system(), parent));
    }
    if (environment.preferences != nullptr && environment.defaults != nullptr) {
        sections.append(
            new AppearanceSettingsSection(*environment.preferences, *environment.defaults, parent));
    }
    if (environment.updater != nullptr && environment.defaults != nullptr) {
        sections.append(new UpdaterSettingsSection(*environment.updater, environment.recordingStatus,
                                                   AppInfo::main(), *environment.defaults, parent));
    }
    if (environment.noteFileWorker != nullptr && environment.defaults != nullptr &&
        environment.clock != nullptr) {
        HiddenMeetingsDetailPageModel::Collaborators collaborators(MeetingNotesStore(*environment.defaults),
                                                                   *environment.noteFileWorker,
                                                                   *environment.defaults, *environment.clock);
        collaborators.windowModel = environment.windowModel;
        collaborators.workspaceNotesRepository = environment.workspaceNotesRepository;
        collaborators.workspaceSyncEngine = environment.workspaceSyncEngine;
        collaborators.noteOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
        sections.append(
            new HiddenMeetingsDetailPage(std::move(collaborators), environment.reduceMotion, parent));
    }
    if (environment.urlOpener != nullptr && environment.defaults != nullptr) {
        sections.append(new LegalSettingsSection(*environment.urlOpener, *environment.defaults, parent));
    }
    return sections;
}

QList<QWidget*> accountSections(const MeetingNotesWindowEnvironment& environment, QWidget* parent) {
    QList<QWidget*> sections;
    if (environment.defaults == nullptr || environment.clock == nullptr) {
        return sections;
    }
    if (environment.account != nullptr) {
        sections.append(new AccountSettingsSection(*environment.account, *environment.defaults,
                                                   *environment.clock, environment.urlOpener, parent));
    }
    if (environment.accountSecurity != nullptr) {
        sections.append(new AccountSecuritySection(*environment.accountSecurity, *environment.defaults,
                                                   *environment.clock, parent));
    }
    return sections;
}

QList<QWidget*> notificationSections(const MeetingNotesWindowEnvironment& environment, QWidget* parent) {
    QList<QWidget*> sections;
    if (environment.preferences == nullptr || environment.defaults == nullptr) {
        return sections;
    }
    sections.append(new MeetingDetectionSettingsSection(*environment.preferences, *environment.defaults,
                                                        std::make_shared<DesktopApplicationRegistry>(),
                                                        environment.activity, parent));
    SystemNotificationController* controller = environment.systemNotifications;
    bool ownController = false;
    if (controller == nullptr && environment.notificationCenter != nullptr) {
        // A controller for this page only; never started, so the app's own keeps the clicks.
        controller = new SystemNotificationController(*environment.notificationCenter, *environment.defaults,
                                                      MeetingDetectionCatalog::defaultSelectedBundleIDs());
        controller->setSettingsOpener(&DesktopSettingsOpener::openNotificationSettings);
        ownController = true;
    }
    if (controller != nullptr) {
        auto* section = new NotificationSettingsSection(
            *environment.preferences, *controller, !ownController, *environment.defaults,
            &DesktopSettingsOpener::isAvailable, environment.activity, parent);
        if (ownController) {
            controller->setParent(section);
        }
        sections.append(section);
    }
    return sections;
}

} // namespace

QList<QWidget*> SettingsSections::build(SettingsCategory category,
                                        const MeetingNotesWindowEnvironment& environment, QWidget* parent) {
    switch (category) {
    case SettingsCategory::general:
        return generalSections(environment, parent);
    case SettingsCategory::account:
        return accountSections(environment, parent);
    case SettingsCategory::notifications:
        return notificationSections(environment, parent);
    case SettingsCategory::connectors:
        if (environment.connectors != nullptr && environment.defaults != nullptr) {
            return {new ConnectorSettingsSection(*environment.connectors, *environment.defaults, parent)};
        }
        break;
    }
    return {};
}

} // namespace corvel
