/*
 * Loads the preferences from user defaults into fields, then keeps field, stored value, signal and
 * usage event in step on each assignment. The boolean setters share assignSwitch; the language,
 * appearance, icon and application setters follow the same order by hand: compare, assign, store,
 * signal, record. Storing happens even for an equal value, while signals and events need a real
 * difference. The recordings folder state is only mirrored here: it arrives from outside and is
 * not written to user defaults.
 */
#include "notices/AppPreferencesModel.h"

#include "foundation/AppTelemetry.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <utility>

namespace corvel {

namespace {

// These strings are the names under which values are already saved. Renaming one makes the saved
// value look absent, and a switch read by loadSwitch would then turn back on.
const QString kMeetingDetectionKey = QStringLiteral("meetingDetectionEnabled");
const QString kMeetingDetectedKey = QStringLiteral("meetingDetectedNotificationsEnabled");
const QString kMeetingEndedKey = QStringLiteral("meetingEndedNotificationsEnabled");
const QString kQuotaWarningsKey = QStringLiteral("quotaWarningsEnabled");
const QString kNoteReadyKey = QStringLiteral("noteReadyNotificationsEnabled");
const QString kDiagnosticsKey = QStringLiteral("anonymousDiagnosticsEnabled");
const QString kSelectedAppsKey = QStringLiteral("selectedMeetingDetectionAppBundleIDs");
// Older key, consulted only while the selection key is absent and removed by each load of the
// selection.
const QString kBrowserPromptsKey = QStringLiteral("meetingDetectionBrowserPromptsEnabled");
// Older key with the same life as the browser prompts key: read once for migration, then removed.
const QString kIgnoredAppsKey = QStringLiteral("ignoredMeetingDetectionAppBundleIDs");
const QString kAssistantPanelKey = QStringLiteral("isAssistantPanelOpen");
const QString kNotificationsNudgeKey = QStringLiteral("hasDismissedNotificationsNudge");
const QString kSidebarKey = QStringLiteral("isSidebarCollapsed");
const QString kLanguageKey = QStringLiteral("appLanguage");
const QString kAppearanceKey = QStringLiteral("appAppearance");
const QString kIconStyleKey = QStringLiteral("appIconStyle");

// QSet has no dependable iteration order. Sorting gives equal sets equal lists, which the
// comparison in setMeetingDetectionApp relies on.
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
    // Loading assigns the fields directly instead of calling the setters, so it emits no signals
    // and records no usage events.
    meetingDetectionEnabled_ = loadSwitch(kMeetingDetectionKey);
    meetingDetectedNotificationsEnabled_ = loadSwitch(kMeetingDetectedKey);
    meetingEndedNotificationsEnabled_ = loadSwitch(kMeetingEndedKey);
    quotaWarningsEnabled_ = loadSwitch(kQuotaWarningsKey);
    noteReadyNotificationsEnabled_ = loadSwitch(kNoteReadyKey);
    anonymousDiagnosticsEnabled_ = loadSwitch(kDiagnosticsKey);
    // The constructor's catalogue parameter has been moved from by now, so the member is passed.
    // With no explicit selection, the stored keys decide.
    selectedMeetingDetectionAppBundleIDs_ =
        loadSelectedMeetingDetectionAppBundleIDs(std::nullopt, userDefaults_, catalogue_);
    // Unlike loadSwitch, these reads do not write a default back when the key is absent.
    isAssistantPanelOpen_ = userDefaults_.boolValue(kAssistantPanelKey);
    isSidebarCollapsed_ = userDefaults_.boolValue(kSidebarKey);
    hasDismissedNotificationsNudge_ = userDefaults_.boolValue(kNotificationsNudgeKey);
    // Text that the parser refuses falls back to the default, here and for the next two values.
    // The stored text stays as it is until the setter runs.
    appLanguage_ = AppLanguage::fromRawValue(userDefaults_.string(kLanguageKey).value_or(QString()))
                       .value_or(AppLanguage::System);
    appearance_ = appAppearanceFromRawValue(userDefaults_.string(kAppearanceKey).value_or(QString()))
                      .value_or(AppAppearance::light);
    appIconStyle_ = appIconStyleFromRawValue(userDefaults_.string(kIconStyleKey).value_or(QString()))
                        .value_or(AppIconStyle::forest);
}

// Asking whether the key exists separates a stored false from a value never stored. Only the
// second case writes true, so a switch the user turned off stays off.
bool AppPreferencesModel::loadSwitch(const QString& key) {
    if (userDefaults_.contains(key)) {
        return userDefaults_.boolValue(key);
    }
    userDefaults_.setBool(key, true);
    return true;
}

// Matches each entry against the catalogue without regard to case and collects the matching
// application's own identifier. For a definition with the prefix "org.example.chat", the entry
// "org.Example.Chat.beta" is lowered, matches by prefix, and yields that definition's
// app.bundleID. Entries that match nothing are dropped, and entries naming the same application
// merge in the set.
QSet<QString> AppPreferencesModel::canonicalMeetingDetectionSelection(
    const QStringList& entries, const QList<MeetingDetectionAppDefinition>& catalogue) {
    QSet<QString> result;
    for (const QString& entry : entries) {
        const QString lowered = entry.toLower();
        for (const MeetingDetectionAppDefinition& definition : catalogue) {
            const bool exact =
                std::any_of(definition.exactBundleIDs.cbegin(), definition.exactBundleIDs.cend(),
                            [&](const QString& id) { return id.toLower() == lowered; });
            // Within one definition the prefixes are tried only when no exact identifier matched.
            const bool prefixed =
                !exact &&
                std::any_of(definition.bundleIDPrefixes.cbegin(), definition.bundleIDPrefixes.cend(),
                            [&](const QString& prefix) { return lowered.startsWith(prefix.toLower()); });
            if (exact || prefixed) {
                result.insert(definition.app.bundleID);
                // The first matching definition wins, so catalogue order matters: a prefix match
                // in an earlier definition beats an exact match in a later one.
                break;
            }
        }
    }
    return result;
}

// Takes the selection from the first source available: the explicit list, then the stored
// selection, then the older keys. Whichever is used, the result is saved under the selection key
// and the older keys are removed, so calling this has side effects on user defaults.
QStringList AppPreferencesModel::loadSelectedMeetingDetectionAppBundleIDs(
    const std::optional<QStringList>& explicitSelection, UserDefaults& userDefaults,
    const QList<MeetingDetectionAppDefinition>& catalogue) {
    QSet<QString> selection;
    if (explicitSelection) {
        selection = canonicalMeetingDetectionSelection(*explicitSelection, catalogue);
    } else if (userDefaults.contains(kSelectedAppsKey)) {
        // This branch depends on the key being present, not on its content, so a stored empty
        // selection stays empty instead of being refilled from the catalogue.
        selection =
            canonicalMeetingDetectionSelection(stringElements(userDefaults, kSelectedAppsKey), catalogue);
    } else {
        // Migration starts with the whole catalogue selected and takes applications away. With A,
        // a browser B and C in the catalogue, browser prompts stored as false and C ignored, the
        // result is A alone.
        for (const MeetingDetectionAppDefinition& definition : catalogue) {
            selection.insert(definition.app.bundleID);
        }
        // Only a stored false removes the browsers; an absent key leaves them selected.
        if (userDefaults.contains(kBrowserPromptsKey) && !userDefaults.boolValue(kBrowserPromptsKey)) {
            for (const MeetingDetectionAppDefinition& definition : catalogue) {
                if (definition.app.kind == MeetingDetectionAppKind::browser) {
                    selection.remove(definition.app.bundleID);
                }
            }
        }
        // The ignored entries are made canonical first, because the subtraction compares exact
        // strings and an older spelling would otherwise remove nothing.
        const QSet<QString> ignored =
            canonicalMeetingDetectionSelection(stringElements(userDefaults, kIgnoredAppsKey), catalogue);
        selection.subtract(ignored);
    }
    const QStringList result = sorted(selection);
    // The new key is written before the older ones are removed, so their choices are already
    // carried over. Identifiers that matched nothing in the catalogue are gone from storage after
    // this.
    userDefaults.setStringArray(kSelectedAppsKey, result);
    userDefaults.remove(kBrowserPromptsKey);
    userDefaults.remove(kIgnoredAppsKey);
    return result;
}

// Callers pass the result of their comparison, which keeps the test in one place. The event names
// the setting that changed but does not carry its new value.
void AppPreferencesModel::recordChange(AppTelemetrySetting setting, bool changed) {
    if (!changed) {
        return;
    }
    AppTelemetry::shared().record(AppTelemetryEvent::settingChanged,
                                  {{QStringLiteral("setting"), rawValue(setting)}});
}

// Shared path of the boolean setters. The caller supplies the field, its key and its signal
// together, and nothing here checks that they belong to the same preference. Without a telemetry
// setting, no usage event is recorded.
void AppPreferencesModel::assignSwitch(bool& field, bool value, const QString& key,
                                       std::optional<AppTelemetrySetting> setting,
                                       void (AppPreferencesModel::*changed)()) {
    // Compared before the assignment, since afterwards the two would be equal and no signal would
    // go out.
    const bool differs = field != value;
    field = value;
    userDefaults_.setBool(key, value);
    if (differs) {
        // Emitted after the field and the store are updated, so a directly connected slot reads
        // the new value from both.
        Q_EMIT(this->*changed)();
    }
    if (setting) {
        recordChange(*setting, differs);
    }
}

void AppPreferencesModel::setMeetingDetectionEnabled(bool value) {
    assignSwitch(meetingDetectionEnabled_, value, kMeetingDetectionKey, AppTelemetrySetting::meetingDetection,
                 &AppPreferencesModel::meetingDetectionEnabledChanged);
}

void AppPreferencesModel::setMeetingDetectedNotificationsEnabled(bool value) {
    assignSwitch(meetingDetectedNotificationsEnabled_, value, kMeetingDetectedKey,
                 AppTelemetrySetting::meetingDetectedNotifications,
                 &AppPreferencesModel::meetingDetectedNotificationsEnabledChanged);
}

void AppPreferencesModel::setMeetingEndedNotificationsEnabled(bool value) {
    assignSwitch(meetingEndedNotificationsEnabled_, value, kMeetingEndedKey,
                 AppTelemetrySetting::meetingEndedNotifications,
                 &AppPreferencesModel::meetingEndedNotificationsEnabledChanged);
}

void AppPreferencesModel::setQuotaWarningsEnabled(bool value) {
    assignSwitch(quotaWarningsEnabled_, value, kQuotaWarningsKey, AppTelemetrySetting::quotaWarnings,
                 &AppPreferencesModel::quotaWarningsEnabledChanged);
}

void AppPreferencesModel::setNoteReadyNotificationsEnabled(bool value) {
    assignSwitch(noteReadyNotificationsEnabled_, value, kNoteReadyKey,
                 AppTelemetrySetting::noteReadyNotifications,
                 &AppPreferencesModel::noteReadyNotificationsEnabledChanged);
}

void AppPreferencesModel::setAnonymousDiagnosticsEnabled(bool value) {
    // No setting is passed, so changing this switch records no settingChanged event of its own.
    assignSwitch(anonymousDiagnosticsEnabled_, value, kDiagnosticsKey, std::nullopt,
                 &AppPreferencesModel::anonymousDiagnosticsEnabledChanged);
    // Runs on every call, even when the value is unchanged, and after the signal has been emitted.
    AppTelemetry::shared().setCollectionEnabled(value);
}

// Stores the list as given, neither canonical nor sorted; the next load does both. Order counts in
// the comparison, so the same identifiers in another order are a change.
void AppPreferencesModel::setSelectedMeetingDetectionAppBundleIDs(const QStringList& value) {
    const bool differs = value != selectedMeetingDetectionAppBundleIDs_;
    selectedMeetingDetectionAppBundleIDs_ = value;
    userDefaults_.setStringArray(kSelectedAppsKey, value);
    if (differs) {
        Q_EMIT selectedMeetingDetectionAppBundleIDsChanged();
    }
    recordChange(AppTelemetrySetting::meetingDetectionApps, differs);
}

// Adds or removes one identifier by way of a set, so selecting an application twice leaves one
// entry. With a and c selected, adding b gives a, b, c.
void AppPreferencesModel::setMeetingDetectionApp(const MeetingDetectionApp& app, bool isSelected) {
    QSet<QString> selection(selectedMeetingDetectionAppBundleIDs_.cbegin(),
                            selectedMeetingDetectionAppBundleIDs_.cend());
    if (isSelected) {
        selection.insert(app.bundleID);
    } else {
        selection.remove(app.bundleID);
    }
    const QStringList updated = sorted(selection);
    // An unchanged result skips the setter and with it the write. If the current list was assigned
    // unsorted, the sorted one differs and is stored even when its members are the same.
    if (updated != selectedMeetingDetectionAppBundleIDs_) {
        setSelectedMeetingDetectionAppBundleIDs(updated);
    }
}

void AppPreferencesModel::setAssistantPanelOpen(bool value) {
    assignSwitch(isAssistantPanelOpen_, value, kAssistantPanelKey, std::nullopt,
                 &AppPreferencesModel::isAssistantPanelOpenChanged);
}

void AppPreferencesModel::setHasDismissedNotificationsNudge(bool value) {
    assignSwitch(hasDismissedNotificationsNudge_, value, kNotificationsNudgeKey, std::nullopt,
                 &AppPreferencesModel::hasDismissedNotificationsNudgeChanged);
}

void AppPreferencesModel::setSidebarCollapsed(bool value) {
    assignSwitch(isSidebarCollapsed_, value, kSidebarKey, std::nullopt,
                 &AppPreferencesModel::isSidebarCollapsedChanged);
}

void AppPreferencesModel::setAppLanguage(AppLanguage value) {
    const bool differs = value.rawValue() != appLanguage_.rawValue();
    appLanguage_ = value;
    // The key is chosen inside persist, so it has to agree with kLanguageKey, which the
    // constructor reads.
    value.persist(userDefaults_);
    if (differs) {
        Q_EMIT appLanguageChanged();
    }
    recordChange(AppTelemetrySetting::language, differs);
}

void AppPreferencesModel::setAppearance(AppAppearance value) {
    const bool differs = value != appearance_;
    appearance_ = value;
    userDefaults_.setString(kAppearanceKey, rawValue(value));
    if (differs) {
        Q_EMIT appearanceChanged();
    }
    recordChange(AppTelemetrySetting::appearance, differs);
}

void AppPreferencesModel::setAppIconStyle(AppIconStyle value) {
    const bool differs = value != appIconStyle_;
    appIconStyle_ = value;
    // As with the language, the key is chosen elsewhere and has to match kIconStyleKey for the
    // choice to be read back.
    persist(value, userDefaults_);
    // Applied on every call, even for the same style, and before the signal. The constructor only
    // loads the style and does not apply it.
    applyToDock(value);
    if (differs) {
        Q_EMIT appIconStyleChanged();
    }
    recordChange(AppTelemetrySetting::appIcon, differs);
}

// Compares field by field so that only the properties that differ emit their signal. Each field is
// updated just before its own signal, so a directly connected slot still reads the old values of
// the fields further down.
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
