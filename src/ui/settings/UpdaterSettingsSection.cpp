/*
 * Lays out the updates card and keeps it in step with the updater, which holds the real state. The
 * switch is set from the updater on show, and a toggle goes straight back to it. The button
 * follows canCheckForUpdates through refreshButton, which runs at construction, on show, after a
 * press and on recording changes. Labels start empty and are filled by retranslate, so the
 * constructor calls it once they all exist.
 */
#include "ui/settings/UpdaterSettingsSection.h"

#include "foundation/AppInfo.h"
#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "notices/AppUpdater.h"
#include "recording/RecordingStatusModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSwitch.h"
#include "ui/settings/SettingsText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace corvel {

UpdaterSettingsSection::UpdaterSettingsSection(AppUpdater& updater, RecordingStatusModel* status,
                                               const AppInfo& info, const UserDefaults& defaults,
                                               QWidget* parent)
    : QWidget(parent)
    , updater_(updater)
    , info_(info)
    , defaults_(defaults) {
    setObjectName(QStringLiteral("UpdaterSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    heading_ = corvelLabel(QString(), CorvelTextRole::heading, this, {.wrap = true, .inheritColor = true});
    column->addWidget(heading_);

    auto* automaticRow = new QHBoxLayout;
    automaticRow->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    automaticTitle_ =
        corvelLabel(QString(), CorvelTextRole::title, this, {.wrap = true, .inheritColor = true});
    automaticDescription_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    texts->addWidget(automaticTitle_);
    texts->addWidget(automaticDescription_);
    automaticRow->addLayout(texts, 1);
    automatic_ = new CorvelSwitch(this);
    automatic_->setObjectName(QStringLiteral("AutomaticDownloadsSwitch"));
    // toggled fires for a change made by code as well as by the user, which is why showEvent
    // blocks signals while it sets the switch.
    connect(automatic_, &QAbstractButton::toggled, this,
            [this](bool on) { updater_.setAutomaticallyDownloadsUpdates(on); });
    automaticRow->addWidget(automatic_);
    column->addLayout(automaticRow);

    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(12);
    version_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    versionRow->addWidget(version_, 1);
    check_ = new CorvelButton(QString(), CorvelButtonVariant::secondary, false, this);
    check_->setObjectName(QStringLiteral("CheckForUpdatesButton"));
    connect(check_, &QAbstractButton::clicked, this, [this] {
        // Read again at the press: a recording may have started since the card was drawn.
        if (updater_.canCheckForUpdates()) {
            updater_.checkForUpdates();
        }
        // Runs whether or not a check began, so a press that was refused greys the button out at
        // once.
        refreshButton();
    });
    versionRow->addWidget(check_);
    column->addLayout(versionRow);

    // Without a status model the button is still refreshed on show and after a press, but not when
    // a recording starts or ends while the card is in view.
    if (status != nullptr) {
        connect(status, &RecordingStatusModel::stateChanged, this, &UpdaterSettingsSection::refreshButton);
        connect(status, &RecordingStatusModel::isFinalizingRecordingChanged, this,
                &UpdaterSettingsSection::refreshButton);
    }
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
    refreshButton();
}

// The version decides first: a build number without a version is ignored and gives the unknown
// text. Only an absent value counts as missing; an empty string would still be filled in. Version
// 2.3.0 alone takes the second key, and with build 141 the third, with both as arguments in that
// order.
QString UpdaterSettingsSection::versionText(const AppInfo& info, const UserDefaults& defaults) {
    const std::optional<QString> version = info.string(AppInfo::kShortVersion);
    const std::optional<QString> build = info.string(AppInfo::kVersion);
    if (!version) {
        return SettingsText::localized("settings_updates_current_version_unknown", defaults);
    }
    if (!build) {
        return SettingsText::formatted("settings_updates_current_version", defaults, {*version});
    }
    return SettingsText::formatted("settings_updates_current_version_build", defaults, {*version, *build});
}

void UpdaterSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from minimised; the
    // updater is not read again for those.
    if (event->spontaneous()) {
        return;
    }
    // Without the blocker, a value that differs from the switch would fire toggled and write what
    // was just read back to the updater. It holds until the method returns.
    const QSignalBlocker quiet(automatic_);
    automatic_->setChecked(updater_.automaticallyDownloadsUpdates());
    refreshButton();
}

void UpdaterSettingsSection::retranslate() {
    heading_->setText(SettingsText::localized("settings_updates", defaults_));
    automaticTitle_->setText(SettingsText::localized("settings_updates_automatic_downloads", defaults_));
    automaticDescription_->setText(
        SettingsText::localized("settings_updates_automatic_downloads_description", defaults_));
    // Reads the title set above, so it has to come after it; the switch is then announced by the
    // text beside it.
    automatic_->setAccessibleName(automaticTitle_->text());
    version_->setText(versionText(info_, defaults_));
    check_->setText(SettingsText::localized("check_for_updates", defaults_));
    check_->setAccessibleName(check_->text());
    check_->updateGeometry();
}

void UpdaterSettingsSection::refreshButton() {
    check_->setEnabled(updater_.canCheckForUpdates());
}

} // namespace corvel
