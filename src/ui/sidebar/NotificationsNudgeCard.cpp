/*
 * Builds a card from two labels, an action button and a dismiss button, and keeps it in step with
 * the notification controller and the preferences. The buttons change nothing on the card
 * themselves: they call the controller or the preferences, whose change signals lead back to
 * refresh(), which reads the state anew and sets visibility, texts and button style. The
 * constructor calls refresh() once after connecting, so the card starts out in the right state.
 * The bell and the rounded background are painted rather than laid out, so the layout margins and
 * the paint coordinates have to agree.
 */
#include "ui/sidebar/NotificationsNudgeCard.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "notices/AppPreferencesModel.h"
#include "notices/SystemNotificationController.h"
#include "platform/ApplicationActivitySource.h"
#include "platform/DesktopSettingsOpener.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"
#include "ui/sidebar/SidebarIconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

NotificationsNudgeCard::NotificationsNudgeCard(SystemNotificationController& controller,
                                               AppPreferencesModel& preferences,
                                               ApplicationActivitySource* activity,
                                               const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , preferences_(preferences)
    , defaults_(defaults)
    , title_(new QLabel(this))
    , body_(new QLabel(this))
    , action_(new CorvelButton(QString(), CorvelButtonVariant::primary, true, this))
    , dismiss_(new SidebarIconButton(QStringLiteral("xmark"), this)) {
    setObjectName(QStringLiteral("NotificationsNudgeCard"));
    auto* row = new QHBoxLayout(this); // owned by this card
    // The left margin of 40 leaves room for the painted bell. paintEvent() draws it at x 12 and 14
    // wide, so it ends at 26, clear of the text that starts at 40.
    row->setContentsMargins(12 + 18 + 10, 12, 12, 12);
    row->setSpacing(10);
    auto* column = new QVBoxLayout; // owned by the row
    column->setSpacing(4);
    for (QLabel* label : {title_, body_}) {
        // The title carries an app name taken from the alert. Plain text keeps markup in it from
        // being rendered, which a label's automatic format could do.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    title_->setFont(textRoleFont(CorvelTextRole::heading));
    body_->setFont(textRoleFont(CorvelTextRole::footnote));
    column->addSpacing(6);
    column->addWidget(action_, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
    dismiss_->setFixedSize(22, 22);
    dismiss_->setObjectName(QStringLiteral("nudgeDismiss"));
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    action_->setObjectName(QStringLiteral("nudgeAction"));

    // Stores the dismissal and nothing more; the card hides when the preference's change signal
    // runs refresh().
    connect(dismiss_, &QAbstractButton::clicked, this,
            [this] { preferences_.setHasDismissedNotificationsNudge(true); });
    // The state is read at the click, not remembered from the last refresh(). A refusal leads to
    // the settings, every other state to a new request.
    connect(action_, &QAbstractButton::clicked, this, [this] {
        if (controller_.authorizationState() == SystemNotificationAuthorizationState::denied) {
            controller_.openSystemNotificationSettings();
        } else {
            controller_.requestAuthorization();
        }
    });
    connect(&controller_, &SystemNotificationController::authorizationStateChanged, this,
            &NotificationsNudgeCard::refresh);
    connect(&controller_, &SystemNotificationController::missedMeetingAlertChanged, this,
            &NotificationsNudgeCard::refresh);
    connect(&preferences_, &AppPreferencesModel::hasDismissedNotificationsNudgeChanged, this,
            &NotificationsNudgeCard::refresh);
    // The receiver is the controller, so this connection does not end with the card. The card
    // learns of a changed state through authorizationStateChanged, connected above.
    if (activity != nullptr) {
        connect(activity, &ApplicationActivitySource::becameActive, &controller_,
                &SystemNotificationController::refreshAuthorizationStatus);
    }
    refresh();
}

// The dismissal is one flag, not tied to a particular alert, so a later missed alert does not
// bring the card back while the flag is set.
bool NotificationsNudgeCard::shows(bool hasMissedAlert, bool hasDismissed, bool isAuthorized) {
    return hasMissedAlert && !hasDismissed && !isAuthorized;
}

void NotificationsNudgeCard::refresh() {
    const std::optional<MissedMeetingAlert>& alert = controller_.missedMeetingAlert();
    const SystemNotificationAuthorizationState state = controller_.authorizationState();
    const bool denied = state == SystemNotificationAuthorizationState::denied;
    // Without a known settings tool the open-settings button would do nothing.
    const bool hasAction = !denied || DesktopSettingsOpener::isAvailable();
    // Has to come before the early return below: when the alert has gone, this call hides the
    // card, and the labels may keep their old texts.
    setVisible(shows(alert.has_value(), preferences_.hasDismissedNotificationsNudge(),
                     state == SystemNotificationAuthorizationState::authorized));
    if (!alert) {
        return;
    }
    const auto text = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    // Filled in the order app name, then time. The time is converted to local time and written in
    // the system locale's short form, even where the app's own language differs.
    title_->setText(text::fillPlaceholders(
        text("notifications_nudge_missed_title"),
        {alert->appName,
         QLocale::system().toString(alert->detectedAt.toLocalTime().time(), QLocale::ShortFormat)}));
    body_->setText(text("notifications_nudge_missed_body"));
    action_->setText(text(denied ? "open_system_settings" : "notifications_nudge_turn_on"));
    action_->setVariant(denied ? CorvelButtonVariant::secondary : CorvelButtonVariant::primary);
    // Copies the text set just above, so it has to follow setText().
    action_->setAccessibleName(action_->text());
    action_->setVisible(hasAction);
    // The constructor creates this button as a SidebarIconButton and the member holds it by its
    // base class, so the cast is valid.
    static_cast<SidebarIconButton*>(dismiss_)->setLabel(text("dismiss"));
}

void NotificationsNudgeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in on each side, because a 1 wide pen is centred on the path: on a card 300
    // wide the outline runs from 0.5 to 299.5 and its stroke covers exactly 0 to 300.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, CorvelTheme::color(CorvelTheme::Role::muted, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
    painter.drawPath(path);
    SymbolImage::paint(painter, QRectF(12, 13, 14, 14), QStringLiteral("bell.slash"),
                       CorvelTheme::color(CorvelTheme::Role::textMuted, palette()));
}

} // namespace corvel
