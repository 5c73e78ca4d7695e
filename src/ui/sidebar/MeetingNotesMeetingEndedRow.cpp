/*
 * Fills a warning title, a message and one button from two models and keeps them in step. A change
 * of the active reminder or of the recording state runs refresh(), which asks both models again
 * through shows(), sets the texts and then shows or hides the widget. No answer is kept between
 * runs, so an outside caller can run refresh() at will, for example after a language change.
 * Colours take a separate path through applyColors(), at construction and on palette changes.
 */
#include "ui/sidebar/MeetingNotesMeetingEndedRow.h"

#include "detection/MeetingEndedReminderModel.h"
#include "foundation/LocalizationSupport.h"
#include "recording/RecordingStatusModel.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

// The models and the defaults are held by reference, so they must outlive this widget.
MeetingNotesMeetingEndedRow::MeetingNotesMeetingEndedRow(MeetingEndedReminderModel& reminders,
                                                         RecordingStatusModel& status,
                                                         const UserDefaults& defaults,
                                                         std::function<void()> onKeepRecording,
                                                         QWidget* parent)
    : QWidget(parent)
    , reminders_(reminders)
    , status_(status)
    , defaults_(defaults)
    , title_(new QLabel(this))
    , message_(new QLabel(this))
    , keep_(new CorvelButton(QString(), CorvelButtonVariant::secondary, true, this)) {
    setObjectName(QStringLiteral("meetingEndedRow"));
    title_->setObjectName(QStringLiteral("meetingEndedTitle"));
    message_->setObjectName(QStringLiteral("meetingEndedMessage"));
    keep_->setObjectName(QStringLiteral("keepRecording"));
    auto* layout = new QVBoxLayout(this); // owned by this widget
    layout->setContentsMargins(12, 0, 12, 12);
    layout->setSpacing(6);
    auto* titleRow = new QHBoxLayout; // owned by the row's layout
    titleRow->setSpacing(6);
    auto* warning = new CorvelSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11,
                                         CorvelTheme::Role::warning, this); // owned by this widget
    titleRow->addWidget(warning, 0, Qt::AlignTop);
    titleRow->addWidget(title_, 1);
    layout->addLayout(titleRow);
    layout->addWidget(message_);
    auto* buttons = new QHBoxLayout; // owned by the row's layout
    buttons->addWidget(keep_);
    buttons->addStretch();
    layout->addLayout(buttons);
    // QLabel guesses at rich text by default; plain text shows a < in a reminder as it is.
    for (QLabel* label : {title_, message_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    title_->setFont(textRoleFont(CorvelTextRole::badge));
    message_->setFont(textRoleFont(CorvelTextRole::footnote));
    // An empty callback is allowed: calling an empty std::function would throw, so the press then
    // does nothing.
    connect(keep_, &QAbstractButton::clicked, this, [keep = std::move(onKeepRecording)] {
        if (keep) {
            keep();
        }
    });
    connect(&reminders_, &MeetingEndedReminderModel::activeReminderChanged, this,
            &MeetingNotesMeetingEndedRow::refresh);
    connect(&status_, &RecordingStatusModel::stateChanged, this, &MeetingNotesMeetingEndedRow::refresh);
    applyColors();
    refresh();
}

bool MeetingNotesMeetingEndedRow::shows() const {
    return status_.state() == RecordingState::recording && reminders_.activeReminder().has_value();
}

void MeetingNotesMeetingEndedRow::refresh() {
    const bool visible = shows();
    // The reminder is dereferenced only after shows() has found one. A hidden row keeps its old
    // texts until it shows again.
    if (visible) {
        const MeetingEndedReminder& reminder = *reminders_.activeReminder();
        title_->setText(reminder.title(defaults_));
        message_->setText(reminder.message(defaults_));
        title_->setAccessibleName(title_->text());
        message_->setAccessibleName(message_->text());
        const QString keep =
            LocalizationSupport::localizedString(QStringLiteral("meeting_ended_reminder_keep"), defaults_);
        keep_->setText(keep);
        keep_->setAccessibleName(keep);
    }
    setVisible(visible);
}

void MeetingNotesMeetingEndedRow::applyColors() {
    // Starts from the label's own palette and replaces one role, taking the colour from the row's
    // palette.
    const auto tint = [this](QLabel& label, CorvelTheme::Role role) {
        QPalette colors = label.palette();
        colors.setColor(QPalette::WindowText, CorvelTheme::color(role, palette()));
        label.setPalette(colors);
    };
    tint(*title_, CorvelTheme::Role::warning);
    tint(*message_, CorvelTheme::Role::sidebarText);
}

void MeetingNotesMeetingEndedRow::changeEvent(QEvent* event) {
    // The labels' palettes change here, not the row's, so this does not set off another round.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

} // namespace corvel
