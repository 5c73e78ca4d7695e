/*
 * Shows the devices signed in to an account, with a revoke button per device and a sign-out on
 * every device. The constructor builds the fixed widgets once. After that, rebuild copies the
 * model's state into them, both when the model reports a change and when the app language changes.
 * Device rows are thrown away and made anew on each rebuild, so nothing may hold on to a row
 * between rebuilds. Clicks go through a confirmation box first. Only its destructive button starts
 * the model's task, and the outcome is read back from the model rather than from the task.
 */
#include "ui/settings/AccountSecuritySection.h"

#include "account/AccountSecurityModel.h"
#include "foundation/AppLanguage.h"
#include "foundation/AsyncClock.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "foundation/RelativeTimeFormatter.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/RoundedBox.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/settings/SettingsConfirmationBox.h"
#include "ui/settings/SettingsText.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

// An equal minimum and maximum of 0 puts QProgressBar in its busy state, which shows activity
// without a percentage.
QProgressBar* smallIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 4);
    return bar;
}

// The "this computer" capsule: accent text on the accent at low opacity.
class ThisDeviceBadge : public QLabel {
public:
    ThisDeviceBadge(const QString& text, QWidget* parent)
        : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setFont(textRoleFont(CorvelTextRole::fineBadge));
        setContentsMargins(6, 2, 6, 2);
        ThemeColorBinding::bind(this, {{QPalette::WindowText, Role::accent}});
    }

protected:
    // The inner block ends the first painter before QLabel opens its own, as a widget can have
    // only one active painter at a time. The capsule is painted first so that the text lies on top
    // of it. A radius of half the height makes the ends round: a badge 18 pixels high gets a
    // radius of 9.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(CorvelTheme::accent(0.14, palette()));
            const QRectF box = rect();
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QLabel::paintEvent(event);
    }
};

// The last control the keys meet before `section`, outside it; nullptr when the section comes first.
QWidget* controlBefore(const QWidget& section) {
    // The focus chain is a ring that runs through the window itself, so reaching a window means
    // that nothing is left to find before the section. Widgets inside the section are skipped,
    // which also passes over old rows that are hidden but not yet deleted.
    for (QWidget* before = section.previousInFocusChain(); before != nullptr && !before->isWindow();
         before = before->previousInFocusChain()) {
        if ((before->focusPolicy() & Qt::TabFocus) != 0 && !section.isAncestorOf(before)) {
            return before;
        }
    }
    return nullptr;
}

// Rows made after the rest of the section would come last in the window's Tab order, after the
// controls below them: their buttons go where they show, between what precedes the section and
// `following`.
void placeInTabOrder(const QWidget& section, const QWidget& rows, QWidget* following) {
    // Each setTabOrder call moves its second widget to just after the first, so the links must be
    // made from front to back. With a control P before the section, rows A and B and `following`
    // S, the calls are P to A, A to B and B to S, which gives P, A, B, S.
    QWidget* previous = controlBefore(section);
    for (CorvelButton* const revoke :
         rows.findChildren<CorvelButton*>(QStringLiteral("RevokeDeviceButton"))) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, revoke);
        }
        previous = revoke;
    }
    // When every row is busy there is no revoke button, and `previous` is still the control before
    // the section, so `following` is linked straight to that one.
    if (previous != nullptr) {
        QWidget::setTabOrder(previous, following);
    }
}

} // namespace

AccountSecuritySection::AccountSecuritySection(AccountSecurityModel& model, const UserDefaults& defaults,
                                               const AsyncClock& clock, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , defaults_(defaults)
    , clock_(clock) {
    setObjectName(QStringLiteral("AccountSecuritySection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    // The labels start empty because rebuild sets every text, which lets the same code serve the
    // first display and a change of language.
    error_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true, .color = Role::error});
    error_->setObjectName(QStringLiteral("AccountSecurityError"));
    column->addWidget(error_);

    auto* devices = new QVBoxLayout;
    devices->setSpacing(8);
    title_ = corvelLabel(QString(), CorvelTextRole::heading, this, {.wrap = true, .inheritColor = true});
    devices->addWidget(title_);
    loading_ = smallIndicator(this);
    devices->addWidget(loading_);
    empty_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    devices->addWidget(empty_);
    // Holds the single rows widget that rebuild replaces, and so keeps the place of the list
    // between the empty text and the sign-out block.
    list_ = new QVBoxLayout;
    list_->setSpacing(0);
    devices->addLayout(list_);
    column->addLayout(devices);

    auto* everywhere = new QHBoxLayout;
    everywhere->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    everywhereTitle_ =
        corvelLabel(QString(), CorvelTextRole::control, this, {.wrap = true, .inheritColor = true});
    everywhereDetail_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    texts->addWidget(everywhereTitle_);
    texts->addWidget(everywhereDetail_);
    everywhere->addLayout(texts, 1);
    signOutEverywhere_ = new CorvelButton(QString(), CorvelButtonVariant::danger, true, this);
    signOutEverywhere_->setObjectName(QStringLiteral("SignOutEverywhereButton"));
    connect(signOutEverywhere_, &QAbstractButton::clicked, this,
            &AccountSecuritySection::confirmSignOutEverywhere);
    everywhere->addWidget(signOutEverywhere_, 0, Qt::AlignTop);
    signingOut_ = smallIndicator(this);
    everywhere->addWidget(signingOut_, 0, Qt::AlignTop);
    column->addLayout(everywhere);

    // Both connections use the section as their context and end with it. The first rebuild comes
    // last, as it touches every widget made above. It only shows what the model already holds;
    // loading starts in showEvent.
    connect(&model_, &AccountSecurityModel::changed, this, &AccountSecuritySection::rebuild);
    followAppLanguage(defaults_, this, [this] { rebuild(); });
    rebuild();
}

AccountSecuritySection::~AccountSecuritySection() = default;

// A name that is missing or only spaces gives the localized "unnamed" text, so a row and its
// confirmation always have something to call the device.
QString AccountSecuritySection::deviceName(const APIDevice& device, const UserDefaults& defaults) {
    return text::trimmedNonEmpty(device.name)
        .value_or(SettingsText::localized("security_unnamed_device", defaults));
}

std::optional<QString> AccountSecuritySection::subtitle(const APIDevice& device, const QDateTime& now,
                                                        const UserDefaults& defaults) {
    QStringList parts;
    // The comparison ignores case, so "Linux" and "linux" are both left out, while "Windows"
    // becomes the first part of the line.
    if (const std::optional<QString> platform = text::trimmedNonEmpty(device.platform);
        platform && platform->compare(kOwnPlatform, Qt::CaseInsensitive) != 0 &&
        platform->compare(QLatin1String("macos"), Qt::CaseInsensitive) != 0) {
        parts.append(*platform);
    }
    // Last activity wins over the date added: a device with both shows only the activity, and one
    // with neither shows no time at all.
    if (device.lastSeenAt) {
        // The system's language, as the other dates of the desktop.
        const QString when = RelativeTimeFormatter::phrase(
            *device.lastSeenAt, now, RelativeTimeFormatter::Style::named, AppLanguage::System);
        parts.append(SettingsText::formatted("security_last_active", defaults, {when}));
    } else if (device.createdAt) {
        const QLocale locale = QLocale::system();
        // Local time is taken before the date, since the day can differ: 23:30 UTC on 4 May is 5
        // May for a user two hours ahead.
        const QString date = locale.toString(
            device.createdAt->toLocalTime().date(),
            MediumDateTimeFormatter::mediumDatePattern(locale.dateFormat(QLocale::LongFormat)));
        parts.append(SettingsText::formatted("security_device_added", defaults, {date}));
    }
    // No value, rather than an empty string, tells buildRow to leave out the second line
    // altogether.
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Without a current device ID no row counts as this device, so no badge appears and revoking uses
// the general wording.
bool AccountSecuritySection::isThisDevice(const APIDevice& device) const {
    const std::optional<QString>& current = model_.currentDeviceID();
    return current && current->compare(device.id, Qt::CaseInsensitive) == 0;
}

void AccountSecuritySection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only shows made by the application itself load the list again.
    if (event->spontaneous()) {
        return;
    }
    // The model ignores a load while one runs; the section only stops listening when it goes.
    QCoro::connect(model_.load(), this, [] {});
}

// Brings all widgets in line with the model and can be called at any time, any number of times. It
// keeps no state of its own apart from the current rows.
void AccountSecuritySection::rebuild() {
    const std::optional<QString>& error = model_.errorMessage();
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
    title_->setText(SettingsText::localized("security_devices_title", defaults_));
    empty_->setText(SettingsText::localized("security_devices_empty", defaults_));
    const QList<APIDevice>& devices = model_.devices();
    // The indicator stands in for the list only while there is nothing to show; a reload with
    // devices present leaves them visible. With no devices, three cases remain: loading shows the
    // indicator, loaded shows the empty text, and neither loading nor loaded shows none of them,
    // so "no devices" is not claimed before the list is known.
    const bool showsIndicator = model_.isLoading() && devices.isEmpty();
    const bool showsRows = !showsIndicator && (!devices.isEmpty() || !model_.hasLoaded());
    loading_->setVisible(showsIndicator);
    empty_->setVisible(!showsIndicator && !showsRows);
    if (rows_ != nullptr) {
        // Deletion waits for the event loop, so the old rows are hidden at once to keep them from
        // showing beside the new ones. Clearing the pointer matters when no new rows follow, as
        // row() would otherwise search a deleted widget.
        rows_->hide();
        rows_->deleteLater();
        rows_ = nullptr;
    }
    if (showsRows && !devices.isEmpty()) {
        rows_ = new QWidget(this);
        auto* column = new QVBoxLayout(rows_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const APIDevice& device : devices) {
            column->addWidget(buildRow(device));
        }
        list_->addWidget(rows_);
        // Runs after all rows are in place, because it finds the revoke buttons by searching the
        // finished rows widget.
        placeInTabOrder(*this, *rows_, signOutEverywhere_);
    }
    everywhereTitle_->setText(SettingsText::localized("security_sign_out_everywhere", defaults_));
    everywhereDetail_->setText(SettingsText::localized("security_sign_out_everywhere_detail", defaults_));
    signOutEverywhere_->setText(everywhereTitle_->text());
    signOutEverywhere_->setAccessibleName(everywhereTitle_->text());
    // The button gives way to the indicator while the sign-out runs, so it can't be clicked a
    // second time.
    signOutEverywhere_->setVisible(!model_.isSigningOutEverywhere());
    signingOut_->setVisible(model_.isSigningOutEverywhere());
}

// The row is made without a parent; adding it to the column in rebuild hands it to the rows
// widget, which then deletes it. Its object name carries the device ID and is the key that row()
// searches by, so the two must change together.
QWidget* AccountSecuritySection::buildRow(const APIDevice& device) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("DeviceRow-") + device.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    QLabel* const name = corvelLabel(QString(), CorvelTextRole::control, row, {.inheritColor = true});
    name->setText(deviceName(device, defaults_));
    nameLine->addWidget(name);
    if (isThisDevice(device)) {
        auto* badge = new ThisDeviceBadge(SettingsText::localized("security_this_mac", defaults_), row);
        badge->setObjectName(QStringLiteral("ThisDeviceBadge"));
        nameLine->addWidget(badge);
    }
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    if (const std::optional<QString> line2 = subtitle(device, clock_.now(), defaults_)) {
        QLabel* const detail = corvelLabel(QString(), CorvelTextRole::footnote, row, {.wrap = true});
        detail->setText(*line2);
        texts->addWidget(detail);
    }
    line->addLayout(texts, 1);
    // A busy device gets an indicator in place of its button, so a revocation in progress can't be
    // asked for again and revokeButton() returns null for it.
    if (model_.busyDeviceIDs().contains(device.id)) {
        line->addWidget(smallIndicator(row));
    } else {
        auto* revoke = new CorvelButton(SettingsText::localized("security_revoke_device", defaults_),
                                        CorvelButtonVariant::secondary, true, row);
        revoke->setObjectName(QStringLiteral("RevokeDeviceButton"));
        // All revoke buttons show the same text, so the accessible name adds the device's name to
        // tell them apart.
        revoke->setAccessibleName(revoke->text() + QStringLiteral(": ") + name->text());
        // The device is captured by value, as the model's list may have changed by the time of the
        // click.
        connect(revoke, &QAbstractButton::clicked, this, [this, device] { confirmRevoke(device); });
        line->addWidget(revoke);
    }
    return row;
}

QWidget* AccountSecuritySection::row(const QString& deviceID) const {
    return rows_ == nullptr ? nullptr : rows_->findChild<QWidget*>(QStringLiteral("DeviceRow-") + deviceID);
}

CorvelButton* AccountSecuritySection::revokeButton(const QString& deviceID) const {
    QWidget* const found = row(deviceID);
    return found == nullptr ? nullptr : found->findChild<CorvelButton*>(QStringLiteral("RevokeDeviceButton"));
}

// Leaves at most one question open: an earlier one is closed before the new box is made. Cancel is
// both the default and the escape button, so neither Enter nor Escape confirms by accident. The
// caller connects the answer and then opens the box.
QMessageBox* AccountSecuritySection::ask(const QString& title, const QString& message,
                                         const QString& confirmTitle) {
    if (QMessageBox* const open = confirmation_.data(); open != nullptr) {
        open->close();
    }
    auto* box = SettingsConfirmationBox::make(title, message, this);
    box->addButton(confirmTitle, QMessageBox::DestructiveRole);
    QPushButton* const cancel =
        box->addButton(SettingsText::localized("cancel", defaults_), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    confirmation_ = box;
    return box;
}

void AccountSecuritySection::confirmRevoke(const APIDevice& device) {
    const QString title = SettingsText::localized("security_revoke_device", defaults_);
    const QString message = isThisDevice(device)
                                ? SettingsText::localized("security_revoke_this_mac_confirm", defaults_)
                                : SettingsText::formatted("security_revoke_device_confirm", defaults_,
                                                          {deviceName(device, defaults_)});
    QMessageBox* const box = ask(title, message, title);
    const QPointer<AccountSecurityModel> model = &model_;
    // The box and the device are captured for use after this method has returned. The device is a
    // copy because a rebuild can delete the row it came from while the question is still open.
    connect(box, &QMessageBox::buttonClicked, &model_, [box, model, device](QAbstractButton* button) {
        // The buttons carry custom texts, so the answer is told by role; any role but the
        // destructive one leaves the account as it is.
        if (box->buttonRole(button) != QMessageBox::DestructiveRole) {
            return;
        }
        // Tied to the model, not the page: the revocation runs to its end when the page goes.
        if (AccountSecurityModel* const target = model.data(); target != nullptr) {
            QCoro::connect(target->revoke(device), target, [] {});
        }
    });
    // Returns at once instead of waiting for an answer, so the handler above must be connected
    // before this and the model can go on changing meanwhile.
    box->open();
}

void AccountSecuritySection::confirmSignOutEverywhere() {
    const QString title = SettingsText::localized("security_sign_out_everywhere", defaults_);
    QMessageBox* const box =
        ask(title, SettingsText::localized("security_sign_out_everywhere_confirm", defaults_), title);
    const QPointer<AccountSecurityModel> model = &model_;
    // Uses the model as context, as for a single revocation, so a confirmed sign-out doesn't
    // depend on the section staying alive.
    connect(box, &QMessageBox::buttonClicked, &model_, [box, model](QAbstractButton* button) {
        if (box->buttonRole(button) != QMessageBox::DestructiveRole) {
            return;
        }
        if (AccountSecurityModel* const target = model.data(); target != nullptr) {
            QCoro::connect(target->signOutEverywhere(), target, [] {});
        }
    });
    box->open();
}

// Null when no question has been asked or the last box has been deleted, since the guarded pointer
// clears itself.
QMessageBox* AccountSecuritySection::confirmation() const {
    return confirmation_.data();
}

} // namespace corvel
