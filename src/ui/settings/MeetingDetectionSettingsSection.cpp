#include "ui/settings/MeetingDetectionSettingsSection.h"

#include "detection/MeetingDetectionApplicationResolver.h"
#include "detection/MeetingDetectionCatalog.h"
#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "notices/AppPreferencesModel.h"
#include "platform/ApplicationActivitySource.h"
#include "ui/design/CorvelSwitch.h"
#include "ui/design/CorvelTypography.h"
#include "ui/settings/SettingsText.h"
#include "ui/shared/MeetingDetectionAppIcon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace corvel {

MeetingDetectionSettingsSection::MeetingDetectionSettingsSection(
    AppPreferencesModel& preferences, const UserDefaults& defaults, const AsyncClock& clock,
    std::shared_ptr<const ApplicationRegistry> registry, ApplicationActivitySource* activity, QWidget* parent)
    : QWidget(parent)
    , preferences_(preferences)
    , defaults_(defaults)
    , clock_(clock)
    , registry_(std::move(registry)) {
    setObjectName(QStringLiteral("MeetingDetectionSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(5);
    title_ = SettingsText::heading(this);
    description_ = SettingsText::caption(this);
    labels->addWidget(title_);
    labels->addWidget(description_);
    header->addLayout(labels, 1);
    master_ = new CorvelSwitch(this);
    master_->setObjectName(QStringLiteral("MeetingDetectionMasterSwitch"));
    header->addWidget(master_, 0, Qt::AlignTop);
    column->addLayout(header);
    groupsLayout_ = new QVBoxLayout;
    groupsLayout_->setSpacing(18);
    column->addLayout(groupsLayout_);

    connect(master_, &QAbstractButton::toggled, this,
            [this](bool on) { preferences_.setMeetingDetectionEnabled(on); });
    connect(&preferences_, &AppPreferencesModel::meetingDetectionEnabledChanged, this,
            &MeetingDetectionSettingsSection::applyEnabled);
    connect(&preferences_, &AppPreferencesModel::selectedMeetingDetectionAppBundleIDsChanged, this, [this] {
        const QStringList& selected = preferences_.selectedMeetingDetectionAppBundleIDs();
        for (auto it = switches_.cbegin(); it != switches_.cend(); ++it) {
            const QSignalBlocker quiet(it.value());
            it.value()->setChecked(selected.contains(it.key()));
        }
    });
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == AppLanguage::kDefaultsKey) {
            retranslate();
        }
    });
    if (activity != nullptr) {
        connect(activity, &ApplicationActivitySource::becameActive, this, [this] {
            lookUpInstalled();
            rebuildGroups();
        });
    }
    // The groups are built when the card comes on screen, after the desktop has been asked.
    retranslate();
    applyEnabled();
}

MeetingDetectionSettingsSection::~MeetingDetectionSettingsSection() = default;

QList<MeetingDetectionApp> MeetingDetectionSettingsSection::orderedApps(
    const QList<MeetingDetectionApp>& apps,
    const std::function<bool(const MeetingDetectionApp&)>& installed) {
    QList<MeetingDetectionApp> first;
    QList<MeetingDetectionApp> rest;
    for (const MeetingDetectionApp& app : apps) {
        (installed(app) ? first : rest).append(app);
    }
    return first + rest;
}

QStringList MeetingDetectionSettingsSection::shownBundleIDs(int group) const {
    return shown_.value(group);
}

void MeetingDetectionSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    lookUpInstalled();
    rebuildGroups();
}

void MeetingDetectionSettingsSection::lookUpInstalled() {
    // A fresh resolver: its answers are kept a few seconds, and this look-up must see the desktop now.
    resolver_ =
        registry_ ? std::make_unique<MeetingDetectionApplicationResolver>(*registry_, clock_) : nullptr;
    installed_.clear();
    for (const MeetingDetectionApp& app : MeetingDetectionCatalog::apps()) {
        installed_.insert(app.bundleID, resolver_ != nullptr && resolver_->isInstalled(app));
    }
}

void MeetingDetectionSettingsSection::rebuildGroups() {
    for (QWidget* old : std::as_const(groups_)) {
        old->hide();
        old->deleteLater();
    }
    groups_.clear();
    shown_.clear();
    switches_.clear();
    const QList<Group> groups{
        {"meeting_detection_apps_title", "meeting_detection_apps_description",
         MeetingDetectionCatalog::meetingApps()},
        {"meeting_detection_browsers_title", "meeting_detection_browsers_description",
         MeetingDetectionCatalog::browserApps()},
    };
    for (const Group& group : groups) {
        QWidget* const box = buildGroup(group);
        groups_.append(box);
        groupsLayout_->addWidget(box);
    }
    retranslate();
    applyEnabled();
}

QWidget* MeetingDetectionSettingsSection::buildGroup(const Group& group) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = SettingsText::rowTitle(box, QFont::DemiBold);
    title->setFont(CorvelTypography::text(12, QFont::DemiBold));
    title->setProperty("textKey", QString::fromLatin1(group.titleKey));
    auto* description = SettingsText::caption(box);
    description->setProperty("textKey", QString::fromLatin1(group.descriptionKey));
    column->addWidget(title);
    column->addWidget(description);
    QStringList shown;
    const auto isInstalled = [this](const MeetingDetectionApp& app) {
        return installed_.value(app.bundleID);
    };
    for (const MeetingDetectionApp& app : orderedApps(group.apps, isInstalled)) {
        column->addWidget(buildRow(app, isInstalled(app)));
        shown.append(app.bundleID);
    }
    shown_.append(shown);
    box->setGraphicsEffect(new QGraphicsOpacityEffect(box));
    return box;
}

QWidget* MeetingDetectionSettingsSection::buildRow(const MeetingDetectionApp& app, bool installed) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(9);
    line->addWidget(new MeetingDetectionAppIcon(app, 24, resolver_.get(), row));
    auto* name = SettingsText::rowTitle(row, QFont::Medium);
    name->setText(app.displayName);
    line->addWidget(name, 1);
    if (installed) {
        auto* toggle = new CorvelSwitch(row);
        toggle->setObjectName(QStringLiteral("MeetingDetectionAppSwitch-") + app.bundleID);
        toggle->setAccessibleName(app.displayName);
        toggle->setChecked(preferences_.selectedMeetingDetectionAppBundleIDs().contains(app.bundleID));
        connect(toggle, &QAbstractButton::toggled, this,
                [this, app](bool on) { preferences_.setMeetingDetectionApp(app, on); });
        switches_.insert(app.bundleID, toggle);
        line->addWidget(toggle);
    } else {
        auto* note = SettingsText::caption(row, CorvelTheme::Role::textMuted, QFont::Medium);
        note->setWordWrap(false);
        note->setProperty("textKey", QStringLiteral("meeting_detection_app_not_installed"));
        line->addWidget(note);
    }
    return row;
}

void MeetingDetectionSettingsSection::retranslate() {
    title_->setText(SettingsText::localized("meeting_detection_settings_title", defaults_));
    description_->setText(SettingsText::localized("meeting_detection_settings_description", defaults_));
    master_->setAccessibleName(SettingsText::localized("meeting_detection_enabled", defaults_));
    for (QLabel* label : findChildren<QLabel*>()) {
        const QString key = label->property("textKey").toString();
        if (!key.isEmpty()) {
            label->setText(SettingsText::localized(key.toLatin1().constData(), defaults_));
        }
    }
}

void MeetingDetectionSettingsSection::applyEnabled() {
    const bool on = preferences_.meetingDetectionEnabled();
    {
        const QSignalBlocker quiet(master_);
        master_->setChecked(on);
    }
    for (QWidget* box : std::as_const(groups_)) {
        box->setEnabled(on);
        if (auto* const effect = qobject_cast<QGraphicsOpacityEffect*>(box->graphicsEffect());
            effect != nullptr) {
            effect->setOpacity(on ? 1.0 : kDimmedOpacity);
        }
    }
}

} // namespace corvel
