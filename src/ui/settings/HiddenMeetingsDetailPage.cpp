/*
 * Shows the state of a model it owns and hands the user's requests back to it. Each change of the
 * model runs one full render, which sets the labels, the blocked-folder card, the card column and
 * the confirmation box from what the model holds at that moment. A listing starts when the page is
 * shown or when the window model asks for one. Buttons on the cards and in the box only call the
 * model, and what changes there comes back through the next render.
 */
#include "ui/settings/HiddenMeetingsDetailPage.h"

#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "notes/MeetingNotesWindowModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/settings/HiddenMeetingCardColumn.h"
#include "ui/settings/HiddenMeetingsBlockedFolderCard.h"
#include "ui/settings/SettingsConfirmationBox.h"
#include "ui/settings/SettingsText.h"
#include "ui/shared/MeetingNotesSkeleton.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;
using Kind = MeetingNotesConfirmationKind;

// Localization keys, not texts, so each question is worded in the language in use when it is made.
// `destructive` decides both the role of the confirming button and which button is the default.
struct AlertKeys {
    const char* title;
    const char* message;
    const char* confirm;
    bool destructive;
};

AlertKeys alertKeys(Kind kind) {
    switch (kind) {
    case Kind::archive:
        return {"meeting_notes_archive_warning_title", "meeting_notes_archive_warning_message",
                "meeting_notes_archive_confirm", false};
    case Kind::unarchive:
        return {"meeting_notes_unarchive_warning_title", "meeting_notes_unarchive_warning_message",
                "meeting_notes_unarchive_confirm", false};
    case Kind::deleteMeeting:
        return {"meeting_notes_delete_meeting_warning_title", "meeting_notes_delete_meeting_warning_message",
                "meeting_notes_delete_meeting_confirm", true};
    case Kind::deleteFromArchive:
        return {"meeting_notes_delete_warning_title", "meeting_notes_delete_warning_message",
                "meeting_notes_delete_confirm", true};
    }
    return {"", "", "", false};
}

} // namespace

HiddenMeetingsDetailPage::HiddenMeetingsDetailPage(HiddenMeetingsDetailPageModel::Collaborators collaborators,
                                                   const DesktopReduceMotion* motion, QWidget* parent)
    : QWidget(parent)
    , defaults_(*collaborators.defaults) {
    setObjectName(QStringLiteral("HiddenMeetingsDetailPage"));
    // Taken out before the next line moves `collaborators` away. It may be null, and the refresh
    // connections below are then skipped.
    MeetingNotesWindowModel* const window = collaborators.windowModel;
    model_ = new HiddenMeetingsDetailPageModel(std::move(collaborators), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    title_ = corvelLabel(QString(), CorvelTextRole::heading, this, {.wrap = true, .inheritColor = true});
    description_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    header->addWidget(title_);
    header->addWidget(description_);
    column->addLayout(header);
    skeleton_ = new MeetingNotesSkeleton(3, defaults_, motion, this);
    column->addWidget(skeleton_);
    error_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true, .color = Role::error});
    error_->setObjectName(QStringLiteral("HiddenMeetingsError"));
    column->addWidget(error_);
    warning_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true, .color = Role::warning});
    warning_->setObjectName(QStringLiteral("HiddenMeetingsWarning"));
    column->addWidget(warning_);
    empty_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    empty_->setObjectName(QStringLiteral("HiddenMeetingsEmptyState"));
    column->addWidget(empty_);
    column_ = new HiddenMeetingCardColumn(
        formatter_, defaults_, [this](const MeetingNoteItem& note) { return actionsFor(note); }, this);
    column->addWidget(column_);

    connect(model_, &HiddenMeetingsDetailPageModel::changed, this, &HiddenMeetingsDetailPage::render);
    if (window != nullptr) {
        connect(window, &MeetingNotesWindowModel::hiddenListRefreshRequestIDChanged, model_,
                &HiddenMeetingsDetailPageModel::reloadNotes);
        connect(window, &MeetingNotesWindowModel::recordingsFolderPathChanged, model_,
                &HiddenMeetingsDetailPageModel::reloadNotes);
    }
    // The column makes its cards read their texts again; render() then rewrites the page's own
    // labels.
    followAppLanguage(defaults_, this, [this] {
        column_->retranslate();
        render();
    });
    render();
}

void HiddenMeetingsDetailPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window is restored;
    // only a show made by the program lists again.
    if (!event->spontaneous()) {
        model_->reloadNotes();
    }
}

QList<HiddenMeetingCard*> HiddenMeetingsDetailPage::cards() const {
    return column_->cards();
}

void HiddenMeetingsDetailPage::render() {
    const HiddenMeetingsDetailPageModel& model = *model_;
    title_->setText(SettingsText::localized("meeting_notes_hidden_list_title", defaults_));
    description_->setText(SettingsText::localized("meeting_notes_hidden_list_description", defaults_));
    skeleton_->setVisible(model.isLoading());
    error_->setVisible(model.errorMessage().has_value());
    error_->setText(model.errorMessage().value_or(QString()));
    warning_->setVisible(model.warningMessage().has_value());
    warning_->setText(model.warningMessage().value_or(QString()));

    const std::optional<QString>& blockedPath = model.blockedRecordingsFolderPath();
    // The card's path is fixed, so another path takes another card. If it goes from /a to /b, this
    // block drops the card of /a and the next one makes that of /b in the same render. The old
    // card is hidden first because deleteLater() leaves it alive until the event loop runs.
    if (blocked_ != nullptr && (!blockedPath || *blockedPath != blockedPath_)) {
        blocked_->hide();
        blocked_->deleteLater();
        blocked_ = nullptr;
    }
    if (blockedPath && blocked_ == nullptr) {
        blockedPath_ = *blockedPath;
        blocked_ = new HiddenMeetingsBlockedFolderCard(*blockedPath, defaults_, this);
        // Inserted at the column's index, so it stands just above it. The cast holds because the
        // constructor installs a QVBoxLayout.
        static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(column_), blocked_);
    }
    empty_->setText(SettingsText::localized("meeting_notes_archive_empty_title", defaults_));
    // No rows means no hidden meetings only once nothing is loading and the folder is not blocked.
    empty_->setVisible(!blockedPath && model.notes().isEmpty() && !model.isLoading());
    column_->setVisible(!blockedPath);
    column_->setMutating(model.isMutatingNote());
    column_->setNotes(model.notes());
    showConfirmation();
}

HiddenMeetingCard::Actions HiddenMeetingsDetailPage::actionsFor(const MeetingNoteItem& note) const {
    HiddenMeetingCard::Actions actions;
    // The actions keep their own copy of the note and a weak pointer to the model, so one called
    // late still acts on the meeting it was made for, and does nothing once the model is gone.
    const QPointer<HiddenMeetingsDetailPageModel> model = model_;
    actions.showInList = [model, note] {
        if (HiddenMeetingsDetailPageModel* const target = model.data(); target != nullptr) {
            target->requestUnarchive(note);
        }
    };
    // Stays unset for workspace notes and for notes whose URL is not a local file.
    if (HiddenMeetingsDetailPageModel::canOpenMarkdown(note)) {
        actions.openMarkdown = [model, note] {
            if (HiddenMeetingsDetailPageModel* const target = model.data(); target != nullptr) {
                target->openMarkdown(note);
            }
        };
    }
    actions.remove = [model, note] {
        if (HiddenMeetingsDetailPageModel* const target = model.data(); target != nullptr) {
            target->requestDelete(note);
        }
    };
    return actions;
}

// Brings the box in line with the model's pending question: none closes it, the same one leaves it
// alone, another one replaces it. It runs at the end of each render, so repeated calls with
// nothing changed must have no effect.
void HiddenMeetingsDetailPage::showConfirmation() {
    const std::optional<MeetingNotesConfirmation>& pending = model_->pendingConfirmation();
    QMessageBox* const open = confirmation_.data();
    if (!pending) {
        if (open != nullptr) {
            confirmationID_.clear();
            open->close();
        }
        return;
    }
    if (open != nullptr && confirmationID_ == pending->id()) {
        return;
    }
    // Closing emits finished while the new question is already pending; the handler below compares
    // ids, so the old box cannot cancel the new question.
    if (open != nullptr) {
        open->close();
    }
    const AlertKeys keys = alertKeys(pending->kind);
    // The title fills the message; it is never read as a format itself.
    auto* box = SettingsConfirmationBox::make(
        SettingsText::localized(keys.title, defaults_),
        SettingsText::formatted(keys.message, defaults_, {pending->noteTitle}), this);
    QPushButton* const confirm =
        box->addButton(SettingsText::localized(keys.confirm, defaults_),
                       keys.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* const cancel =
        box->addButton(SettingsText::localized("cancel", defaults_), QMessageBox::RejectRole);
    // Enter confirms a move but cancels a deletion, so deleting takes a deliberate choice of the
    // other button.
    box->setDefaultButton(keys.destructive ? cancel : confirm);
    box->setEscapeButton(cancel);
    confirmation_ = box;
    confirmationID_ = pending->id();
    const QPointer<HiddenMeetingsDetailPageModel> model = model_;
    connect(box, &QMessageBox::buttonClicked, model_, [confirm, model](QAbstractButton* button) {
        HiddenMeetingsDetailPageModel* const target = model.data();
        if (target == nullptr) {
            return;
        }
        // Either call clears the pending question and emits changed(), which runs
        // showConfirmation() again and closes this box; the finished handler then finds nothing
        // pending.
        if (button == confirm) {
            target->confirmPendingConfirmation();
        } else {
            target->cancelPendingConfirmation();
        }
    });
    // Any other way out (the window closed, Escape) leaves nothing pending either.
    connect(box, &QDialog::finished, model_, [model, id = pending->id()] {
        HiddenMeetingsDetailPageModel* const target = model.data();
        if (target != nullptr && target->pendingConfirmation() && target->pendingConfirmation()->id() == id) {
            target->cancelPendingConfirmation();
        }
    });
    // open() returns at once, so the page keeps rendering while the question stands, and the
    // answer arrives through the signals above.
    box->open();
}

QMessageBox* HiddenMeetingsDetailPage::confirmation() const {
    return confirmation_.data();
}

} // namespace corvel
