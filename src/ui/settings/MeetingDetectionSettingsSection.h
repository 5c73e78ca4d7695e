#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace corvel {

class AppPreferencesModel;
class ApplicationActivitySource;
class ApplicationRegistry;
class AsyncClock;
class CorvelSwitch;
class MeetingDetectionApplicationResolver;
class UserDefaults;

// The first card of the notifications page: the master switch of meeting detection and one switch per
// catalogue app, meeting apps and browsers apart, installed apps first in catalogue order. An app that
// is not installed (no running process, no desktop entry; catalogue apps without a Linux build) shows
// "not installed" and no switch. Installation is looked up when the card comes on screen and when the
// app becomes active again, never while painting. With detection off both groups are dimmed and their
// switches do not react. Edits only the two detection preferences. Main thread.
class MeetingDetectionSettingsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kDimmedOpacity = 0.55;

    // Not owned: `preferences`, `defaults`, `clock` and `activity` (optional) outlive the section.
    MeetingDetectionSettingsSection(AppPreferencesModel& preferences, const UserDefaults& defaults,
                                    const AsyncClock& clock,
                                    std::shared_ptr<const ApplicationRegistry> registry,
                                    ApplicationActivitySource* activity, QWidget* parent = nullptr);
    ~MeetingDetectionSettingsSection() override;

    // Installed first, each part in the given order.
    static QList<MeetingDetectionApp>
    orderedApps(const QList<MeetingDetectionApp>& apps,
                const std::function<bool(const MeetingDetectionApp&)>& installed);

    CorvelSwitch* masterSwitch() const { return master_; }
    // The shown apps' bundle ids, top to bottom, per group (0 meeting apps, 1 browsers).
    QStringList shownBundleIDs(int group) const;
    // The app's switch; none when it is not installed.
    CorvelSwitch* appSwitch(const QString& bundleID) const { return switches_.value(bundleID); }
    QWidget* group(int index) const { return groups_.value(index); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Group {
        const char* titleKey;
        const char* descriptionKey;
        QList<MeetingDetectionApp> apps;
    };

    void lookUpInstalled();
    void rebuildGroups();
    QWidget* buildGroup(const Group& group);
    QWidget* buildRow(const MeetingDetectionApp& app, bool installed);
    void retranslate();
    void applyEnabled();

    AppPreferencesModel& preferences_;
    const UserDefaults& defaults_;
    const AsyncClock& clock_;
    std::shared_ptr<const ApplicationRegistry> registry_;
    std::unique_ptr<MeetingDetectionApplicationResolver> resolver_;
    QHash<QString, bool> installed_;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    CorvelSwitch* master_ = nullptr;
    QVBoxLayout* groupsLayout_ = nullptr;
    QList<QWidget*> groups_;
    QList<QStringList> shown_;
    QHash<QString, CorvelSwitch*> switches_;
};

} // namespace corvel
