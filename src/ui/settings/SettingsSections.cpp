/*
 * Turns a settings category into the ordered list of builders for its page, each making one
 * section widget when called. The lambdas hold the address of the caller's environment, not a
 * copy, so its pointers are read when a builder runs rather than when the list is made. A builder
 * first checks the pointers its section takes by reference and returns null when one is missing.
 * Pointers that are passed on as pointers are not checked and may reach the section null.
 */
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

// List order is page order. SettingsView builds the first kCardsAtOnce entries right away, so
// moving an entry also changes which sections are ready with the page: here permissions and
// appearance, while updates, hidden meetings and legal follow in later turns.
QList<SettingsSections::Builder> generalSections(const SettingsEnvironment& environment) {
    return {
        [env = &environment](QWidget* parent) -> QWidget* {
            // permissionManager is left out of the check because it is handed on as a pointer; the
            // two checked here are dereferenced below.
            if (env->permissions == nullptr || env->defaults == nullptr) {
                return nullptr;
            }
            return new PermissionsSettingsSection(*env->permissions, env->permissionManager, *env->defaults,
                                                  PermissionsSettingsSection::DesktopSettings::system(),
                                                  parent);
        },
        [env = &environment](QWidget* parent) -> QWidget* {
            if (env->preferences == nullptr || env->defaults == nullptr) {
                return nullptr;
            }
            return new AppearanceSettingsSection(*env->preferences, *env->defaults, parent);
        },
        [env = &environment](QWidget* parent) -> QWidget* {
            if (env->updater == nullptr || env->defaults == nullptr) {
                return nullptr;
            }
            // recordingStatus may be null: the section then makes no connections to the recording
            // state and refreshes its button on show and at a press.
            return new UpdaterSettingsSection(*env->updater, env->recordingStatus, AppInfo::main(),
                                              *env->defaults, parent);
        },
        [env = &environment](QWidget* parent) -> QWidget* {
            if (env->noteFileWorker == nullptr || env->defaults == nullptr || env->clock == nullptr) {
                return nullptr;
            }
            HiddenMeetingsDetailPageModel::Collaborators collaborators(
                MeetingNotesStore(*env->defaults), *env->noteFileWorker, *env->defaults, *env->clock);
            // These are set after construction and may stay null; the guard above covers the three
            // pointers that the constructor call dereferences.
            collaborators.windowModel = env->windowModel;
            collaborators.workspaceNotesRepository = env->workspaceNotesRepository;
            collaborators.workspaceSyncEngine = env->workspaceSyncEngine;
            collaborators.noteOpener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
            return new HiddenMeetingsDetailPage(std::move(collaborators), env->reduceMotion, parent);
        },
        [env = &environment](QWidget* parent) -> QWidget* {
            if (env->urlOpener == nullptr || env->defaults == nullptr) {
                return nullptr;
            }
            return new LegalSettingsSection(*env->urlOpener, *env->defaults, parent);
        },
    };
}

QList<SettingsSections::Builder> accountSections(const SettingsEnvironment& environment) {
    return {
        [env = &environment](QWidget* parent) -> QWidget* {
            if (env->defaults == nullptr || env->clock == nullptr || env->account == nullptr) {
                return nullptr;
            }
            // urlOpener goes in as a pointer, so this section appears even without one, unlike the
            // legal section, which is then left out.
            return new AccountSettingsSection(*env->account, *env->defaults, *env->clock, env->urlOpener,
                                              parent);
        },
        [env = &environment](QWidget* parent) -> QWidget* {
            if (env->defaults == nullptr || env->clock == nullptr || env->accountSecurity == nullptr) {
                return nullptr;
            }
            return new AccountSecuritySection(*env->accountSecurity, *env->defaults, *env->clock, parent);
        },
    };
}

// Looks for a controller in two steps: the environment's shared one if there is one, else a new
// one made from notificationCenter. With neither, the section is left out. ownController remembers
// which case holds, since it decides both the section's third argument and who deletes the
// controller.
QWidget* notificationSection(const SettingsEnvironment& environment, QWidget* parent) {
    if (environment.preferences == nullptr || environment.defaults == nullptr) {
        return nullptr;
    }
    SystemNotificationController* controller = environment.systemNotifications;
    bool ownController = false;
    if (controller == nullptr && environment.notificationCenter != nullptr) {
        // A controller for this page only; never started, so the app's own keeps the clicks.
        controller = new SystemNotificationController(*environment.notificationCenter, *environment.defaults,
                                                      MeetingDetectionCatalog::defaultSelectedBundleIDs());
        controller->setSettingsOpener(&DesktopSettingsOpener::openNotificationSettings);
        ownController = true;
    }
    if (controller == nullptr) {
        return nullptr;
    }
    auto* section = new NotificationSettingsSection(
        *environment.preferences, *controller, !ownController, *environment.defaults,
        &DesktopSettingsOpener::isAvailable, environment.activity, parent);
    // The section must exist before it can be the parent, so ownership is handed over here. Qt
    // deletes children in the base class destructor, after the section's own destructor has run,
    // so the controller outlives the section code that was given a reference to it. A shared
    // controller keeps the owner it has.
    if (ownController) {
        controller->setParent(section);
    }
    return section;
}

QList<SettingsSections::Builder> notificationSections(const SettingsEnvironment& environment) {
    return {
        [env = &environment](QWidget* parent) -> QWidget* {
            if (env->preferences == nullptr || env->defaults == nullptr) {
                return nullptr;
            }
            // A new registry is made for each build and held by shared pointer, so it lives until
            // its last holder lets go.
            return new MeetingDetectionSettingsSection(*env->preferences, *env->defaults,
                                                       std::make_shared<DesktopApplicationRegistry>(),
                                                       env->activity, parent);
        },
        [env = &environment](QWidget* parent) { return notificationSection(*env, parent); },
    };
}

} // namespace

// The environment travels by reference through the helpers, so the address the lambdas capture is
// that of the caller's object. Taking it by value at any step would leave them pointing at a dead
// local.
QList<SettingsSections::Builder> SettingsSections::builders(SettingsCategory category,
                                                            const SettingsEnvironment& environment) {
    switch (category) {
    case SettingsCategory::general:
        return generalSections(environment);
    case SettingsCategory::account:
        return accountSections(environment);
    case SettingsCategory::notifications:
        return notificationSections(environment);
    case SettingsCategory::connectors:
        return {[env = &environment](QWidget* parent) -> QWidget* {
            if (env->connectors == nullptr || env->defaults == nullptr) {
                return nullptr;
            }
            return new ConnectorSettingsSection(*env->connectors, *env->defaults, parent);
        }};
    }
    // Reached only by a value outside the cases above; the empty list gives a page without cards.
    return {};
}

} // namespace corvel
