/*
 * Builds a warning-tinted banner and keeps its wording in step with a stored reminder. The
 * constructor creates and lays out the widgets, setReminder keeps its own copy of the reminder,
 * and both end in retranslate, the one place that sets text. A language change therefore needs
 * only another call to retranslate. Clicks on the two buttons leave as signals, and nothing here
 * acts on the recording or clears the reminder.
 */
#include "ui/menubar/MeetingEndedMenuBanner.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/menubar/WrappingRowLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

} // namespace

MeetingEndedMenuBanner::MeetingEndedMenuBanner(const UserDefaults& defaults, QWidget* parent)
    : CorvelBannerFrame(ThemeColor(Role::warning, 0.1), ThemeColor(Role::warning, 0.25), parent)
    , defaults_(defaults)
    , icon_(new CorvelSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, Role::warning, this))
    , title_(corvelLabel(QString(), CorvelTextRole::label, this,
                         {.wrap = true,
                          .horizontal = QSizePolicy::Expanding,
                          .vertical = QSizePolicy::Minimum,
                          .color = Role::warning}))
    , message_(corvelLabel(QString(), CorvelTextRole::footnote, this,
                           {.wrap = true,
                            .horizontal = QSizePolicy::Expanding,
                            .vertical = QSizePolicy::Minimum,
                            .color = Role::textMuted}))
    , stop_(new CorvelButton(QString(), CorvelButtonVariant::primary, true, this))
    , keep_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this)) {
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    // Top alignment keeps the symbol beside the title's first line when the title wraps; the
    // title's stretch of 1 gives it the rest of the row.
    titleRow->addWidget(icon_, 0, Qt::AlignTop);
    titleRow->addWidget(title_, 1);
    auto* buttons = new WrappingRowLayout(8);
    buttons->addWidget(stop_);
    buttons->addWidget(keep_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(titleRow);
    column->addWidget(message_);
    column->addLayout(buttons);
    connect(stop_, &QAbstractButton::clicked, this, &MeetingEndedMenuBanner::stopRequested);
    connect(keep_, &QAbstractButton::clicked, this, &MeetingEndedMenuBanner::keepRequested);
    // No reminder is stored yet, so this labels the buttons and leaves title and message empty
    // until setReminder.
    retranslate();
}

void MeetingEndedMenuBanner::setReminder(const MeetingEndedReminder& reminder) {
    reminder_ = reminder;
    retranslate();
}

void MeetingEndedMenuBanner::retranslate() {
    title_->setText(reminder_ ? reminder_->title(defaults_) : QString());
    message_->setText(reminder_ ? reminder_->message(defaults_) : QString());
    stop_->setText(
        LocalizationSupport::localizedString(QStringLiteral("meeting_ended_reminder_stop"), defaults_));
    keep_->setText(
        LocalizationSupport::localizedString(QStringLiteral("meeting_ended_reminder_keep"), defaults_));
    // Labels differ in length between languages, so the layout is told to ask the buttons for
    // their size hints again.
    stop_->updateGeometry();
    keep_->updateGeometry();
}

} // namespace corvel
