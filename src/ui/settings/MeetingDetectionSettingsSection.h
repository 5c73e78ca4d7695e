#pragma once

#include "detection/MeetingDetectionApplicationResolver.h"
#include "notices/MeetingDetectionApp.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace corvel {

class AppPreferencesModel;
class ApplicationActivitySource;
class ApplicationRegistry;
class CorvelSwitch;
class UserDefaults;

// The first card of the notifications page: the master switch of meeting detection and one switch per
// catalogue app, meeting apps and browsers apart, installed apps first in catalogue order. An app that
// is not installed (no running process, no desktop entry; catalogue apps without a Linux build) shows
// "not installed" and no switch. Installation and the apps' icons are looked up off the main thread
// when the card comes on screen and when the app becomes active again, never while painting; the
// groups follow one per turn of the event loop, and a look-up that finds what the last one found
// leaves them as they are. With detection off both groups are dimmed and their switches do not react.
// Edits only the two detection preferences. Main thread.
class MeetingDetectionSettingsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kDimmedOpacity = 0.55;

    static constexpr int kGroupCount = 2;

    // Not owned: `preferences`, `defaults` and `activity` (optional) outlive the section. `registry` is
    // shared with the look-ups, which may outlive the section.
    MeetingDetectionSettingsSection(AppPreferencesModel& preferences, const UserDefaults& defaults,
                                    std::shared_ptr<const ApplicationRegistry> registry,
                                    ApplicationActivitySource* activity, QWidget* parent = nullptr);
    ~MeetingDetectionSettingsSection() override;

    // Installed first, each part in the given order.
    static QList<MeetingDetectionApp>
    orderedApps(const QList<MeetingDetectionApp>& apps,
                const std::function<bool(const MeetingDetectionApp&)>& installed);

    CorvelSwitch* masterSwitch() const { return master_; }
    // The shown apps' bundle ids, top to bottom, per group (0 meeting apps, 1 browsers); none before
    // the first look-up has been shown.
    QStringList shownBundleIDs(int group) const;
    // The app's switch; none when it is not installed.
    CorvelSwitch* appSwitch(const QString& bundleID) const { return switches_.value(bundleID); }
    QWidget* group(int index) const { return groups_.value(index); }

Q_SIGNALS:
    // A look-up's answers are shown in both groups (also when they left the groups as they were).
    void appsShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Found = MeetingDetectionApplicationResolver::Found;

    struct Group {
        const char* titleKey;
        const char* descriptionKey;
        QList<MeetingDetectionApp> apps;
    };

    static QList<Group> groupsOfTheCatalogue();
    // Whether two look-ups found the same installed apps with the same pictures.
    static bool sameAnswers(const QHash<QString, Found>& one, const QHash<QString, Found>& other);

    void lookUpInstalled();
    void showFound(quint64 generation, const QList<Found>& found);
    // Shows group `index` from the look-up kept, then the next group in a later turn.
    void showGroup(quint64 generation, int index);
    QWidget* buildGroup(int index, const Group& group);
    QWidget* buildRow(const MeetingDetectionApp& app);
    void retranslate(QWidget* within);
    void applyEnabled();

    AppPreferencesModel& preferences_;
    const UserDefaults& defaults_;
    std::shared_ptr<const ApplicationRegistry> registry_;
    // Bumped by each look-up: only the newest one's answers are shown.
    quint64 generation_ = 0;
    // What the look-up being shown found, by bundle id.
    QHash<QString, Found> found_;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    CorvelSwitch* master_ = nullptr;
    QVBoxLayout* groupsLayout_ = nullptr;
    QList<QWidget*> groups_;
    QList<QStringList> shown_;
    QHash<QString, CorvelSwitch*> switches_;
};

} // namespace corvel
