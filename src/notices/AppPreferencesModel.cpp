#include "notices/AppPreferencesModel.h"

#include "foundation/AppTelemetry.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <utility>

namespace corvel {

namespace {

const QString meetingDetectionKey = QStringLiteral("meetingDetectionEnabled");
const QString meetingDetectedKey = QStringLiteral("meetingDetectedNotificationsEnabled");
const QString meetingEndedKey = QStringLiteral("meetingEndedNotificationsEnabled");
const QString quotaWarningsKey = QStringLiteral("quotaWarningsEnabled");
const QString noteReadyKey = QStringLiteral("noteReadyNotificationsEnabled");
const QString diagnosticsKey = QStringLiteral("anonymousDiagnosticsEnabled");
const QString selectedAppsKey = QStringLiteral("selectedMeetingDetectionAppBundleIDs");
const QString browserPromptsKey = QStringLiteral("meetingDetectionBrowserPromptsEnabled");
const QString ignoredAppsKey = QStringLiteral("ignoredMeetingDetectionAppBundleIDs");
const QString assistantPanelKey = QStringLiteral("isAssistantPanelOpen");
const QString notificationsNudgeKey = QStringLiteral("hasDismissedNotificationsNudge");
const QString sidebarKey = QStringLiteral("isSidebarCollapsed");
const QString languageKey = QStringLiteral("appLanguage");
const QString appearanceKey = QStringLiteral("appAppearance");
const QString iconStyleKey = QStringLiteral("appIconStyle");

QStringList sorted(const QSet<QString>& identifiers) {
    QStringList list(identifiers.cbegin(), identifiers.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// Elements that are not text are left out; a value that is not an array reads as empty.
QStringList stringElements(const UserDefaults& defaults, const QString& key) {
    QStringList result;
    const auto array = defaults.array(key);
    if (!array) {
        return result;
    }
    for (const QVariant& element : *array) {
        if (element.typeId() == QMetaType::QString) {
            result << element.toString();
        }
    }
    return result;
}

} // namespace

AppPreferencesModel::AppPreferencesModel(UserDefaults& userDefaults,
                                         QList<MeetingDetectionAppDefinition> catalogue,
                                         const RecordingsFolderState& recordingsFolderState, QObject* parent)
    : QObject(parent)
    , userDefaults_(userDefaults)
    , catalogue_(std::move(catalogue))
    , folderState_(recordingsFolderState) {
    meetingDetectionEnabled_ = loadSwitch(meetingDetectionKey);
    meetingDetectedNotificationsEnabled_ = loadSwitch(meetingDetectedKey);
    meetingEndedNotificationsEnabled_ = loadSwitch(meetingEndedKey);
    quotaWarningsEnabled_ = loadSwitch(quotaWarningsKey);
    noteReadyNotificationsEnabled_ = loadSwitch(noteReadyKey);
    anonymousDiagnosticsEnabled_ = loadSwitch(diagnosticsKey);
    selectedMeetingDetectionAppBundleIDs_ =
        loadSelectedMeetingDetectionAppBundleIDs(std::nullopt, userDefaults_, catalogue_);
    isAssistantPanelOpen_ = userDefaults_.boolValue(assistantPanelKey);
    isSidebarCollapsed_ = userDefaults_.boolValue(sidebarKey);
    hasDismissedNotificationsNudge_ = userDefaults_.boolValue(notificationsNudgeKey);
    appLanguage_ = AppLanguage::fromRawValue(userDefaults_.string(languageKey).value_or(QString()))
                       .value_or(AppLanguage::System);
    appearance_ = appAppearanceFromRawValue(userDefaults_.string(appearanceKey).value_or(QString()))
                      .value_or(AppAppearance::light);
    appIconStyle_ = appIconStyleFromRawValue(userDefaults_.string(iconStyleKey).value_or(QString()))
                        .value_or(AppIconStyle::forest);
}

bool AppPreferencesModel::loadSwitch(const QString& key) {
    if (userDefaults_.contains(key)) {
        return userDefaults_.boolValue(key);
    }
    userDefaults_.setBool(key, true);
    return true;
}

QSet<QString> AppPreferencesModel::canonicalMeetingDetectionSelection(
    const QStringList& entries, const QList<MeetingDetectionAppDefinition>& catalogue) {
    QSet<QString> result;
    for (const QString& entry : entries) {
        const QString lowered = entry.toLower();
        for (const MeetingDetectionAppDefinition& definition : catalogue) {
            const bool exact =
                std::any_of(definition.exactBundleIDs.cbegin(), definition.exactBundleIDs.cend(),
                            [&](const QString& id) { return id.toLower() == lowered; });
            const bool prefixed =
                !exact &&
                std::any_of(definition.bundleIDPrefixes.cbegin(), definition.bundleIDPrefixes.cend(),
                            [&](const QString& prefix) { return lowered.startsWith(prefix.toLower()); });
            if (exact || prefixed) {
                result.insert(definition.app.bundleID);
                break;
            }
        }
    }
    return result;
}

QStringList AppPreferencesModel::loadSelectedMeetingDetectionAppBundleIDs(
    const std::optional<QStringList>& explicitSelection, UserDefaults& userDefaults,
    const QList<MeetingDetectionAppDefinition>& catalogue) {
    QSet<QString> selection;
    if (explicitSelection) {
        selection = canonicalMeetingDetectionSelection(*explicitSelection, catalogue);
    } else if (userDefaults.contains(selectedAppsKey)) {
        selection =
            canonicalMeetingDetectionSelection(stringElements(userDefaults, selectedAppsKey), catalogue);
    } else {
        for (const MeetingDetectionAppDefinition& definition : catalogue) {
            selection.insert(definition.app.bundleID);
        }
        if (userDefaults.contains(browserPromptsKey) && !userDefaults.boolValue(browserPromptsKey)) {
            for (const MeetingDetectionAppDefinition& definition : catalogue) {
                if (definition.app.kind == MeetingDetectionAppKind::browser) {
                    selection.remove(definition.app.bundleID);
                }
            }
        }
        const QSet<QString> ignored =
            canonicalMeetingDetectionSelection(stringElements(userDefaults, ignoredAppsKey), catalogue);
        selection.subtract(ignored);
    }
    const QStringList result = sorted(selection);
    userDefaults.setStringArray(selectedAppsKey, result);
    userDefaults.remove(browserPromptsKey);
    userDefaults.remove(ignoredAppsKey);
    return result;
}

void AppPreferencesModel::recordChange(AppTelemetrySetting setting, bool changed) {
    if (!changed) {
        return;
    }
    AppTelemetry::shared().record(AppTelemetryEvent::settingChanged,
                                  {{QStringLiteral("setting"), rawValue(setting)}});
}

void AppPreferencesModel::assignSwitch(bool& field, bool value, const QString& key,
                                       std::optional<AppTelemetrySetting> setting,
                                       void (AppPreferencesModel::*changed)()) {
    const bool differs = field != value;
    field = value;
    userDefaults_.setBool(key, value);
    if (differs) {
        Q_EMIT(this->*changed)();
    }
    if (setting) {
        recordChange(*setting, differs);
    }
}

void AppPreferencesModel::setMeetingDetectionEnabled(bool value) {
    assignSwitch(meetingDetectionEnabled_, value, meetingDetectionKey, AppTelemetrySetting::meetingDetection,
                 &AppPreferencesModel::meetingDetectionEnabledChanged);
}

void AppPreferencesModel::setMeetingDetectedNotificationsEnabled(bool value) {
    assignSwitch(meetingDetectedNotificationsEnabled_, value, meetingDetectedKey,
                 AppTelemetrySetting::meetingDetectedNotifications,
                 &AppPreferencesModel::meetingDetectedNotificationsEnabledChanged);
}

void AppPreferencesModel::setMeetingEndedNotificationsEnabled(bool value) {
    assignSwitch(meetingEndedNotificationsEnabled_, value, meetingEndedKey,
                 AppTelemetrySetting::meetingEndedNotifications,
                 &AppPreferencesModel::meetingEndedNotificationsEnabledChanged);
}

void AppPreferencesModel::setQuotaWarningsEnabled(bool value) {
    assignSwitch(quotaWarningsEnabled_, value, quotaWarningsKey, AppTelemetrySetting::quotaWarnings,
                 &AppPreferencesModel::quotaWarningsEnabledChanged);
}

void AppPreferencesModel::setNoteReadyNotificationsEnabled(bool value) {
    assignSwitch(noteReadyNotificationsEnabled_, value, noteReadyKey,
                 AppTelemetrySetting::noteReadyNotifications,
                 &AppPreferencesModel::noteReadyNotificationsEnabledChanged);
}

void AppPreferencesModel::setAnonymousDiagnosticsEnabled(bool value) {
    assignSwitch(anonymousDiagnosticsEnabled_, value, diagnosticsKey, std::nullopt,
                 &AppPreferencesModel::anonymousDiagnosticsEnabledChanged);
    AppTelemetry::shared().setCollectionEnabled(value);
}

void AppPreferencesModel::setSelectedMeetingDetectionAppBundleIDs(const QStringList& value) {
    const bool differs = value != selectedMeetingDetectionAppBundleIDs_;
    selectedMeetingDetectionAppBundleIDs_ = value;
    userDefaults_.setStringArray(selectedAppsKey, value);
    if (differs) {
        Q_EMIT selectedMeetingDetectionAppBundleIDsChanged();
    }
    recordChange(AppTelemetrySetting::meetingDetectionApps, differs);
}

void AppPreferencesModel::setMeetingDetectionApp(const MeetingDetectionApp& app, bool isSelected) {
    QSet<QString> selection(selectedMeetingDetectionAppBundleIDs_.cbegin(),
                            selectedMeetingDetectionAppBundleIDs_.cend());
    if (isSelected) {
        selection.insert(app.bundleID);
    } else {
        selection.remove(app.bundleID);
    }
    const QStringList updated = sorted(selection);
    if (updated != selectedMeetingDetectionAppBundleIDs_) {
        setSelectedMeetingDetectionAppBundleIDs(updated);
    }
}

void AppPreferencesModel::setAssistantPanelOpen(bool value) {
    assignSwitch(isAssistantPanelOpen_, value, assistantPanelKey, std::nullopt,
                 &AppPreferencesModel::isAssistantPanelOpenChanged);
}

void AppPreferencesModel::setHasDismissedNotificationsNudge(bool value) {
    assignSwitch(hasDismissedNotificationsNudge_, value, notificationsNudgeKey, std::nullopt,
                 &AppPreferencesModel::hasDismissedNotificationsNudgeChanged);
}

void AppPreferencesModel::setSidebarCollapsed(bool value) {
    assignSwitch(isSidebarCollapsed_, value, sidebarKey, std::nullopt,
                 &AppPreferencesModel::isSidebarCollapsedChanged);
}

void AppPreferencesModel::setAppLanguage(AppLanguage value) {
    const bool differs = value.rawValue() != appLanguage_.rawValue();
    appLanguage_ = value;
    value.persist(userDefaults_);
    if (differs) {
        Q_EMIT appLanguageChanged();
    }
    recordChange(AppTelemetrySetting::language, differs);
}

void AppPreferencesModel::setAppearance(AppAppearance value) {
    const bool differs = value != appearance_;
    appearance_ = value;
    userDefaults_.setString(appearanceKey, rawValue(value));
    if (differs) {
        Q_EMIT appearanceChanged();
    }
    recordChange(AppTelemetrySetting::appearance, differs);
}

void AppPreferencesModel::setAppIconStyle(AppIconStyle value) {
    const bool differs = value != appIconStyle_;
    appIconStyle_ = value;
    persist(value, userDefaults_);
    applyToDock(value);
    if (differs) {
        Q_EMIT appIconStyleChanged();
    }
    recordChange(AppTelemetrySetting::appIcon, differs);
}

void AppPreferencesModel::applyRecordingsFolderState(const RecordingsFolderState& state) {
    if (state.recordingsFolderPath != folderState_.recordingsFolderPath) {
        folderState_.recordingsFolderPath = state.recordingsFolderPath;
        Q_EMIT recordingsFolderPathChanged();
    }
    if (state.savedCustomRecordingsFolderPath != folderState_.savedCustomRecordingsFolderPath) {
        folderState_.savedCustomRecordingsFolderPath = state.savedCustomRecordingsFolderPath;
        Q_EMIT savedCustomRecordingsFolderPathChanged();
    }
    if (state.isUsingCustomRecordingsFolder != folderState_.isUsingCustomRecordingsFolder) {
        folderState_.isUsingCustomRecordingsFolder = state.isUsingCustomRecordingsFolder;
        Q_EMIT isUsingCustomRecordingsFolderChanged();
    }
    if (state.isFallingBackToDefaultRecordingsFolder != folderState_.isFallingBackToDefaultRecordingsFolder) {
        folderState_.isFallingBackToDefaultRecordingsFolder = state.isFallingBackToDefaultRecordingsFolder;
        Q_EMIT isFallingBackToDefaultRecordingsFolderChanged();
    }
}

} // namespace corvel
