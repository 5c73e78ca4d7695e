/*
 * Declares a model that holds every preference as a field, so getters answer from memory and
 * setters write through to user defaults. Each property has a getter, a signal without arguments
 * and, apart from the folder properties, a setter. The folder properties change together through
 * applyRecordingsFolderState. Two static functions work out the selection of meeting applications
 * and can be used without a model.
 */
#pragma once

#include "notices/AppAppearance.h"
#include "notices/AppIconStyle.h"
#include "notices/MeetingDetectionApp.h"
#include "notices/MeetingDetectionAppDefinition.h"
#include "notices/RecordingsFolderState.h"

#include "foundation/AppLanguage.h"
#include "foundation/AppTelemetrySetting.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// A forward declaration is enough because this header only uses references to the class.
class UserDefaults;

// The user's preferences and a few remembered window states, one user-defaults key each, written
// back on every assignment. Settings the user picks in the settings pages are reported as usage
// events when they change. Main thread only.
class AppPreferencesModel : public QObject {
    Q_OBJECT

public:
    // Reads every key, writing the switches that default to true when they are absent, and migrates
    // the older meeting-application keys. `catalogue` is the meeting application catalogue.
    AppPreferencesModel(UserDefaults& userDefaults, QList<MeetingDetectionAppDefinition> catalogue,
                        const RecordingsFolderState& recordingsFolderState, QObject* parent = nullptr);

    // The selection stored (or migrated) in `userDefaults`, canonical and sorted; written back.
    static QStringList
    loadSelectedMeetingDetectionAppBundleIDs(const std::optional<QStringList>& explicitSelection,
                                             UserDefaults& userDefaults,
                                             const QList<MeetingDetectionAppDefinition>& catalogue);
    // Canonical bundle identifiers of the catalogue applications the entries name, each once.
    static QSet<QString>
    canonicalMeetingDetectionSelection(const QStringList& entries,
                                       const QList<MeetingDetectionAppDefinition>& catalogue);

    // Getters return the loaded field, so a value written to user defaults by other code is not
    // noticed by an existing model.
    bool meetingDetectionEnabled() const { return meetingDetectionEnabled_; }
    void setMeetingDetectionEnabled(bool value);
    bool meetingDetectedNotificationsEnabled() const { return meetingDetectedNotificationsEnabled_; }
    void setMeetingDetectedNotificationsEnabled(bool value);
    bool meetingEndedNotificationsEnabled() const { return meetingEndedNotificationsEnabled_; }
    void setMeetingEndedNotificationsEnabled(bool value);
    bool quotaWarningsEnabled() const { return quotaWarningsEnabled_; }
    void setQuotaWarningsEnabled(bool value);
    bool noteReadyNotificationsEnabled() const { return noteReadyNotificationsEnabled_; }
    void setNoteReadyNotificationsEnabled(bool value);
    bool anonymousDiagnosticsEnabled() const { return anonymousDiagnosticsEnabled_; }
    // Also passes the value to the telemetry object, so it governs collection as well as the
    // stored preference.
    void setAnonymousDiagnosticsEnabled(bool value);

    // The reference follows later assignments; copy the list to keep the earlier selection for
    // comparison.
    const QStringList& selectedMeetingDetectionAppBundleIDs() const {
        return selectedMeetingDetectionAppBundleIDs_;
    }
    // Replaces the whole selection as given, whereas setMeetingDetectionApp changes one entry and
    // sorts the result.
    void setSelectedMeetingDetectionAppBundleIDs(const QStringList& value);
    void setMeetingDetectionApp(const MeetingDetectionApp& app, bool isSelected);

    bool isAssistantPanelOpen() const { return isAssistantPanelOpen_; }
    void setAssistantPanelOpen(bool value);
    bool hasDismissedNotificationsNudge() const { return hasDismissedNotificationsNudge_; }
    void setHasDismissedNotificationsNudge(bool value);
    bool isSidebarCollapsed() const { return isSidebarCollapsed_; }
    void setSidebarCollapsed(bool value);

    AppLanguage appLanguage() const { return appLanguage_; }
    void setAppLanguage(AppLanguage value);
    AppAppearance appearance() const { return appearance_; }
    void setAppearance(AppAppearance value);
    AppIconStyle appIconStyle() const { return appIconStyle_; }
    void setAppIconStyle(AppIconStyle value);

    const QString& recordingsFolderPath() const { return folderState_.recordingsFolderPath; }
    // Handed out as an optional, so callers have to handle the case where no custom path is saved.
    const std::optional<QString>& savedCustomRecordingsFolderPath() const {
        return folderState_.savedCustomRecordingsFolderPath;
    }
    bool isUsingCustomRecordingsFolder() const { return folderState_.isUsingCustomRecordingsFolder; }
    bool isFallingBackToDefaultRecordingsFolder() const {
        return folderState_.isFallingBackToDefaultRecordingsFolder;
    }
    // Takes a complete state, not a partial update: each field replaces the one held here,
    // including an empty optional.
    void applyRecordingsFolderState(const RecordingsFolderState& state);

Q_SIGNALS:
    // The signals carry no value, so receivers call the matching getter. They are emitted only
    // when a value differs from the one held before, and never during construction.
    void meetingDetectionEnabledChanged();
    void meetingDetectedNotificationsEnabledChanged();
    void meetingEndedNotificationsEnabledChanged();
    void quotaWarningsEnabledChanged();
    void noteReadyNotificationsEnabledChanged();
    void anonymousDiagnosticsEnabledChanged();
    void selectedMeetingDetectionAppBundleIDsChanged();
    void isAssistantPanelOpenChanged();
    void hasDismissedNotificationsNudgeChanged();
    void isSidebarCollapsedChanged();
    void appLanguageChanged();
    void appearanceChanged();
    void appIconStyleChanged();
    void recordingsFolderPathChanged();
    void savedCustomRecordingsFolderPathChanged();
    void isUsingCustomRecordingsFolderChanged();
    void isFallingBackToDefaultRecordingsFolderChanged();

private:
    // Not const, because an absent key is written as true while it is being read.
    bool loadSwitch(const QString& key);
    // The field comes by reference and the signal as a member pointer, which lets one function
    // serve every boolean preference.
    void assignSwitch(bool& field, bool value, const QString& key, std::optional<AppTelemetrySetting> setting,
                      void (AppPreferencesModel::*changed)());
    static void recordChange(AppTelemetrySetting setting, bool changed);

    // Held by reference and not owned: the user defaults object must outlive this model, since
    // each setter writes to it.
    UserDefaults& userDefaults_;
    // The model's own copy, moved in from the constructor argument and declared ahead of the
    // selection that is derived from it.
    QList<MeetingDetectionAppDefinition> catalogue_;
    // The constructor overwrites this initializer and those below with stored values or their
    // fallbacks, so changing a default here alone has no effect on a loaded model.
    bool meetingDetectionEnabled_ = true;
    bool meetingDetectedNotificationsEnabled_ = true;
    bool meetingEndedNotificationsEnabled_ = true;
    bool quotaWarningsEnabled_ = true;
    bool noteReadyNotificationsEnabled_ = true;
    bool anonymousDiagnosticsEnabled_ = true;
    // Sorted and canonical after loading, but the public setter can replace it with a list that is
    // neither.
    QStringList selectedMeetingDetectionAppBundleIDs_;
    bool isAssistantPanelOpen_ = false;
    bool hasDismissedNotificationsNudge_ = false;
    bool isSidebarCollapsed_ = false;
    AppLanguage appLanguage_ = AppLanguage::System;
    AppAppearance appearance_ = AppAppearance::light;
    AppIconStyle appIconStyle_ = AppIconStyle::forest;
    // Copied from the constructor argument, so later changes to the caller's object show up only
    // through applyRecordingsFolderState.
    RecordingsFolderState folderState_;
};

} // namespace corvel
