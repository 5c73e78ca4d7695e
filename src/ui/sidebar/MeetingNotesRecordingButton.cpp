/*
 * Shows one of two buttons in the same place: a record button that turns into a stop button with a
 * running timer, or an upgrade button when the account's authorization calls for one. The models
 * hold all the state; their change signals lead to refresh(), which reads everything again and
 * sets both buttons from scratch, so the order of the signals does not matter. Clicks go outward,
 * to the callback given at construction or to the plans page. The record button's title is kept
 * whole beside the text shown, and is cut again whenever the title or the button's width changes.
 */
#include "ui/sidebar/MeetingNotesRecordingButton.h"

#include "account/AccountModel.h"
#include "audio/PermissionStatusModel.h"
#include "foundation/LocalizationSupport.h"
#include "recording/RecordingStatusModel.h"
#include "recording/RecordingTimerModel.h"
#include "ui/design/ClickableCursor.h"
#include "ui/design/CorvelButton.h"
#include "ui/shared/PlansPageOpener.h"
#include "ui/sidebar/SidebarRules.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr qreal kIconSide = 14;

} // namespace

// The models are held by reference and must outlive this widget. `opener` may be null, and then
// the upgrade button is never offered.
MeetingNotesRecordingButton::MeetingNotesRecordingButton(RecordingStatusModel& status,
                                                         RecordingTimerModel& timer,
                                                         PermissionStatusModel& permissions,
                                                         AccountModel& account, ExternalURLOpener* opener,
                                                         const UserDefaults& defaults,
                                                         std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , status_(status)
    , timer_(timer)
    , permissions_(permissions)
    , account_(account)
    , opener_(opener)
    , defaults_(defaults)
    , record_(new CorvelButton(QString(), CorvelButtonVariant::primary, true, this))
    , upgrade_(new CorvelButton(QString(), CorvelButtonVariant::primary, true, this)) {
    auto* layout = new QVBoxLayout(this); // owned by this widget
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(record_);
    layout->addWidget(upgrade_);
    record_->setObjectName(QStringLiteral("recordButton"));
    // The button's width changes with the layout, after a title is already set, so its resizes are
    // watched to fit the title again.
    record_->installEventFilter(this);
    upgrade_->setObjectName(QStringLiteral("upgradeButton"));
    upgrade_->setLeadingSymbol(QStringLiteral("arrow.up.circle"), kIconSide);
    corvelClickableCursor(upgrade_);
    // Start and stop share this one action. It is not told which was meant, so the callee has to
    // go by the recording state. An empty action makes the click do nothing.
    connect(record_, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    connect(upgrade_, &QAbstractButton::clicked, this, [this] {
        if (opener_ != nullptr) {
            PlansPageOpener::open(account_, *opener_);
        }
    });
    // The timer signals run the whole refresh as well, because the title shows the timer's text
    // while recording.
    connect(&status_, &RecordingStatusModel::stateChanged, this, &MeetingNotesRecordingButton::refresh);
    connect(&timer_, &RecordingTimerModel::displayedDurationSecondsChanged, this,
            &MeetingNotesRecordingButton::refresh);
    connect(&timer_, &RecordingTimerModel::countdownEndSecondsChanged, this,
            &MeetingNotesRecordingButton::refresh);
    connect(&permissions_, &PermissionStatusModel::hasAudioCapturePermissionChanged, this,
            &MeetingNotesRecordingButton::refresh);
    connect(&account_, &AccountModel::recordingAuthorizationChanged, this,
            &MeetingNotesRecordingButton::refresh);
    connect(&account_, &AccountModel::entitlementChanged, this, &MeetingNotesRecordingButton::refresh);
    // None of the signals need fire at startup, so the first state is read here.
    refresh();
}

void MeetingNotesRecordingButton::refresh() {
    const auto text = [this](const QString& key) {
        return LocalizationSupport::localizedString(key, defaults_);
    };
    const bool isRecording = status_.state() == RecordingState::recording;
    const RecordingAuthorization& authorization = account_.recordingAuthorization();
    // Only a page the account may open stands in for the button; refused, the disabled button shows.
    const bool showsUpgrade = SidebarRules::offersMonthlyUpgrade(isRecording, authorization) &&
                              account_.upgradeURL().has_value() && opener_ != nullptr;
    // The two flags are opposites, so exactly one button takes up the layout.
    upgrade_->setVisible(showsUpgrade);
    record_->setVisible(!showsUpgrade);
    const QString upgrade = text(QStringLiteral("account_upgrade"));
    upgrade_->setText(upgrade);
    upgrade_->setToolTip(upgrade.toHtmlEscaped());
    upgrade_->setAccessibleName(upgrade);
    // This branch returns early so that stopping stays possible: a permission or allowance lost
    // during a recording must not disable the button.
    if (isRecording) {
        record_->setVariant(CorvelButtonVariant::danger);
        record_->setLeadingProductIcon(CorvelProductIconName::stop, kIconSide);
        setRecordTitle(timer_.menuBarTimerText());
        record_->setEnabled(true);
        // The visible title is only the time here, so the tooltip and accessible name say what a
        // click does.
        const QString stop = text(QStringLiteral("stop_recording"));
        record_->setToolTip(stop.toHtmlEscaped());
        record_->setAccessibleName(stop);
        record_->setAccessibleDescription(text(QStringLiteral("accessibility_stop_recording_hint")));
        return;
    }
    const QString title = text(SidebarRules::recordButtonTitleKey(authorization));
    // Everything the recording branch changed is set back here, since the same button serves both
    // states.
    record_->setVariant(CorvelButtonVariant::primary);
    record_->setLeadingProductIcon(CorvelProductIconName::record, kIconSide);
    setRecordTitle(title);
    // Both are needed: with the permission granted but the authorization refused, the button stays
    // disabled under the title chosen for that authorization.
    record_->setEnabled(permissions_.hasAudioCapturePermission() && authorization.isAllowed());
    record_->setToolTip(title.toHtmlEscaped());
    record_->setAccessibleName(title);
    record_->setAccessibleDescription(text(QStringLiteral("accessibility_start_recording_hint")));
}

void MeetingNotesRecordingButton::setRecordTitle(const QString& title) {
    // The whole title is stored because a cut text could not grow back when the sidebar widens.
    recordTitle_ = title;
    elideRecordTitle();
}

void MeetingNotesRecordingButton::elideRecordTitle() {
    // A long allowance sentence does not fit a narrow sidebar: it is cut at the tail, and the tooltip
    // and the accessible name keep it whole.
    const qreal room = record_->width() - record_->minimumSizeHint().width();
    // With a width of 200 and a minimum hint of 60, the title gets 140 and loses its tail beyond
    // that. With no room left over, the whole title is set instead of a bare ellipsis.
    record_->setText(room > 0 ? QFontMetricsF(record_->font()).elidedText(recordTitle_, Qt::ElideRight, room)
                              : recordTitle_);
}

bool MeetingNotesRecordingButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == record_ && event->type() == QEvent::Resize) {
        elideRecordTitle();
    }
    // The event is passed on, not consumed, so the button still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace corvel
