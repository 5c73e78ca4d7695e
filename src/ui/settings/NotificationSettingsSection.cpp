/*
 * Shows the notification permission in a header and, below it, four switches that edit one
 * preference each. A single row index ties kRows, preference() and setPreference() together. When
 * shown, the section starts the controller if it was told to, asks it for the authorization state
 * and calls refresh(). The controller's signals lead back to refresh(), which decides the status
 * text, the visible button and whether the switches can be used.
 */
#include "ui/settings/NotificationSettingsSection.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "notices/AppPreferencesModel.h"
#include "notices/SystemNotificationController.h"
#include "platform/ApplicationActivitySource.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSwitch.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/settings/SettingsText.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <array>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;
using State = SystemNotificationAuthorizationState;

// The fixed part of a row: two localization keys and the preference's change signal as a member
// pointer, so that one loop can connect a different signal for each row.
struct NotificationRow {
    const char* titleKey;
    const char* descriptionKey;
    void (AppPreferencesModel::*changed)();
};

// The order matters: preference(), setPreference() and the toggled handler all go by the position
// in this array. Moving an entry here alone would put one row's title beside another row's
// preference.
const std::array<NotificationRow, 4> kRows{{
    {"notification_meeting_detected_title", "notification_meeting_detected_description",
     &AppPreferencesModel::meetingDetectedNotificationsEnabledChanged},
    {"notification_meeting_ended_title", "notification_meeting_ended_description",
     &AppPreferencesModel::meetingEndedNotificationsEnabledChanged},
    {"notification_quota_warning_title", "notification_quota_warning_description",
     &AppPreferencesModel::quotaWarningsEnabledChanged},
    {"notification_note_ready_title", "notification_note_ready_description",
     &AppPreferencesModel::noteReadyNotificationsEnabledChanged},
}};

// `default` serves row 3. A fifth entry in kRows without a case of its own would read the
// note-ready preference as well.
bool preference(const AppPreferencesModel& preferences, std::size_t row) {
    switch (row) {
    case 0:
        return preferences.meetingDetectedNotificationsEnabled();
    case 1:
        return preferences.meetingEndedNotificationsEnabled();
    case 2:
        return preferences.quotaWarningsEnabled();
    default:
        return preferences.noteReadyNotificationsEnabled();
    }
}

// Has to map the rows exactly as preference() does; otherwise a switch would write one preference
// and take its state from another.
void setPreference(AppPreferencesModel& preferences, std::size_t row, bool on) {
    switch (row) {
    case 0:
        preferences.setMeetingDetectedNotificationsEnabled(on);
        return;
    case 1:
        preferences.setMeetingEndedNotificationsEnabled(on);
        return;
    case 2:
        preferences.setQuotaWarningsEnabled(on);
        return;
    default:
        preferences.setNoteReadyNotificationsEnabled(on);
        return;
    }
}

const QString kMeetingEndedIdentifier = QStringLiteral("corvel.meeting-ended");

} // namespace

NotificationSettingsSection::NotificationSettingsSection(AppPreferencesModel& preferences,
                                                         SystemNotificationController& controller,
                                                         bool startsController, const UserDefaults& defaults,
                                                         std::function<bool()> settingsAvailable,
                                                         ApplicationActivitySource* activity, QWidget* parent)
    : QWidget(parent)
    , preferences_(preferences)
    , controller_(controller)
    , startsController_(startsController)
    , defaults_(defaults)
    , settingsAvailable_(std::move(settingsAvailable)) {
    setObjectName(QStringLiteral("NotificationSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* bell = new CorvelSymbolView(QStringLiteral("bell.badge"), 14, Role::textMuted, this);
    bell->setFixedWidth(24);
    header->addWidget(bell, 0, Qt::AlignVCenter);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(3);
    title_ = corvelLabel(QString(), CorvelTextRole::heading, this, {.wrap = true, .inheritColor = true});
    description_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    labels->addWidget(title_);
    labels->addWidget(description_);
    header->addLayout(labels, 1);
    status_ = corvelLabel(QString(), CorvelTextRole::caption, this, {.color = Role::success});
    header->addWidget(status_);
    enable_ = new CorvelButton(QString(), CorvelButtonVariant::primary, true, this);
    enable_->setObjectName(QStringLiteral("NotificationEnableButton"));
    // The click goes straight to the controller. The section learns the outcome through the two
    // controller signals connected further down.
    connect(enable_, &QAbstractButton::clicked, &controller_,
            &SystemNotificationController::requestAuthorization);
    header->addWidget(enable_);
    openSettings_ = new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this);
    openSettings_->setObjectName(QStringLiteral("NotificationOpenSettingsButton"));
    connect(openSettings_, &QAbstractButton::clicked, &controller_,
            &SystemNotificationController::openSystemNotificationSettings);
    header->addWidget(openSettings_);
    column->addLayout(header);

    switchesBox_ = new QWidget(this);
    // One effect dims all the rows together. Its first opacity comes from refresh(), which the
    // retranslate() call at the end of the constructor runs.
    switchesBox_->setGraphicsEffect(new QGraphicsOpacityEffect(switchesBox_));
    auto* rows = new QVBoxLayout(switchesBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(18);
    for (std::size_t index = 0; index < kRows.size(); ++index) {
        const NotificationRow& spec = kRows[index];
        auto* line = new QHBoxLayout;
        line->setSpacing(14);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* const rowTitle = corvelLabel(QString(), CorvelTextRole::control, switchesBox_,
                                             {.wrap = true, .inheritColor = true});
        QLabel* const rowDescription =
            corvelLabel(QString(), CorvelTextRole::footnote, switchesBox_, {.wrap = true});
        texts->addWidget(rowTitle);
        texts->addWidget(rowDescription);
        line->addLayout(texts, 1);
        auto* toggle = new CorvelSwitch(switchesBox_);
        toggle->setObjectName(QStringLiteral("NotificationSwitch-%1").arg(index));
        // Set before toggled is connected, so taking over the stored value neither writes it back
        // nor removes a notification.
        toggle->setChecked(preference(preferences_, index));
        line->addWidget(toggle);
        rows->addLayout(line);
        rowTitles_.append(rowTitle);
        rowDescriptions_.append(rowDescription);
        switches_.append(toggle);
        // Switching on only stores the preference. Switching off row 0 or 1 also removes that kind
        // of notification through the controller, while rows 2 and 3 have nothing more to do.
        connect(toggle, &QAbstractButton::toggled, this, [this, index](bool on) {
            setPreference(preferences_, index, on);
            if (on) {
                return;
            }
            if (index == 0) {
                controller_.removeMeetingDetectedNotifications();
            } else if (index == 1) {
                controller_.removeNotification(kMeetingEndedIdentifier);
            }
        });
        connect(&preferences_, spec.changed, toggle, [this, toggle, index] {
            // The signal also arrives for changes made elsewhere. Blocking the switch keeps such a
            // change from being written back, and also from running the removal in the toggled
            // handler.
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(preference(preferences_, index));
        });
    }
    column->addWidget(switchesBox_);

    // refresh() reads both the authorization state and the refusal, so a change of either one has
    // to lead to it.
    connect(&controller_, &SystemNotificationController::authorizationStateChanged, this,
            &NotificationSettingsSection::refresh);
    connect(&controller_, &SystemNotificationController::requestRefusedChanged, this,
            &NotificationSettingsSection::refresh);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    if (activity != nullptr) {
        // The permission can change while the user is in another application, so coming back asks
        // for it again. A new state then arrives through authorizationStateChanged.
        connect(activity, &ApplicationActivitySource::becameActive, &controller_,
                &SystemNotificationController::refreshAuthorizationStatus);
    }
    retranslate();
}

void NotificationSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shows that come from the window system, such as restoring a minimised window, neither start
    // the controller nor ask for the status.
    if (event->spontaneous()) {
        return;
    }
    // With startsController_ set, start() is called at each show that gets this far, not just the
    // first, and before the status is asked for.
    if (startsController_) {
        controller_.start();
    }
    controller_.refreshAuthorizationStatus();
    // Shows what the controller knows at this moment and asks settingsAvailable_ again, which has
    // no change signal connected here. A later answer comes in through the controller's signals.
    refresh();
}

void NotificationSettingsSection::retranslate() {
    title_->setText(SettingsText::localized("notification_settings_title", defaults_));
    description_->setText(SettingsText::localized("notification_settings_description", defaults_));
    // The constructor appends to the three lists in the same loop, so one index reaches the title,
    // description and switch of the same row, as well as its entry in kRows.
    for (qsizetype index = 0; index < switches_.size(); ++index) {
        const NotificationRow& spec = kRows[static_cast<std::size_t>(index)];
        const QString rowTitle = SettingsText::localized(spec.titleKey, defaults_);
        rowTitles_[index]->setText(rowTitle);
        rowDescriptions_[index]->setText(SettingsText::localized(spec.descriptionKey, defaults_));
        // The switch is given no text here, so the row's title serves as its name for a screen
        // reader.
        switches_[index]->setAccessibleName(rowTitle);
    }
    enable_->setText(SettingsText::localized("meeting_detection_native_notifications_enable", defaults_));
    // Heard alone, "Turn on" would not say what it turns on: the section's title goes with it.
    enable_->setAccessibleName(enable_->text() + QStringLiteral(": ") + title_->text());
    openSettings_->setText(SettingsText::localized("open_system_settings", defaults_));
    openSettings_->setAccessibleName(openSettings_->text());
    // The status text is localized too, but only refresh() sets it, so a change of language has to
    // end here.
    refresh();
}

void NotificationSettingsSection::refresh() {
    // A request the bus could not answer with a server is a refusal, whatever the last look said.
    const bool refused =
        controller_.requestRefused() && controller_.authorizationState() != State::authorized;
    // A refused request with the state still notDetermined is shown as denied; with the state
    // authorized the refusal is ignored.
    const State state = refused ? State::denied : controller_.authorizationState();
    // While nothing is determined the label is hidden, so neither branch below has to replace its
    // earlier text.
    status_->setVisible(state != State::notDetermined);
    if (state == State::denied) {
        status_->setText(
            SettingsText::localized("meeting_detection_native_notifications_blocked", defaults_));
        ThemeColorBinding::bind(status_, {{QPalette::WindowText, Role::error}});
    } else if (state == State::authorized) {
        status_->setText(
            SettingsText::localized("meeting_detection_native_notifications_enabled", defaults_));
        ThemeColorBinding::bind(status_, {{QPalette::WindowText, Role::success}});
    }
    // The function is tested before it is called, because calling an empty std::function throws.
    // Without one, no settings tool counts as available.
    const bool canOpenSettings = settingsAvailable_ && settingsAvailable_();
    // Refused where no settings tool is known: asking the bus to start a notification server is the
    // one way left to allow them, until the bus found none to start.
    enable_->setVisible(state == State::notDetermined ||
                        (state == State::denied && !canOpenSettings && !refused));
    // At most one button shows. Denied with a settings tool gives this one; denied without a tool
    // gives the enable button, unless the request was refused, when neither shows. Authorized
    // shows neither.
    openSettings_->setVisible(state == State::denied && canOpenSettings);
    enable_->updateGeometry();
    openSettings_->updateGeometry();
    const bool authorized = state == State::authorized;
    // Without authorization the switches are locked but keep their checked state, and the
    // preferences behind them are not changed.
    switchesBox_->setEnabled(authorized);
    if (auto* const effect = qobject_cast<QGraphicsOpacityEffect*>(switchesBox_->graphicsEffect());
        effect != nullptr) {
        effect->setOpacity(authorized ? 1.0 : kDisabledOpacity);
    }
}

} // namespace corvel
