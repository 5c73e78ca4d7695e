/*
 * Keeps one message box in step with the view model's pending confirmation. follow runs at
 * construction and on each change signal, compares the pending confirmation with shown_, and
 * closes or opens a box through dismissBox and present. The user's answer arrives in finished,
 * which confirms or clears the request in the model. The window owns the box, so box_ is a
 * QPointer that turns null when the box is deleted elsewhere.
 */
#include "ui/window/MeetingNotesConfirmationAlert.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "meetingnotes/MeetingNotesViewModel.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace corvel {

MeetingNotesConfirmationAlert::Keys MeetingNotesConfirmationAlert::keys(MeetingNotesConfirmationKind kind) {
    switch (kind) {
    case MeetingNotesConfirmationKind::archive:
        return {"meeting_notes_archive_warning_title", "meeting_notes_archive_warning_message",
                "meeting_notes_archive_confirm", false};
    case MeetingNotesConfirmationKind::unarchive:
        return {"meeting_notes_unarchive_warning_title", "meeting_notes_unarchive_warning_message",
                "meeting_notes_unarchive_confirm", false};
    case MeetingNotesConfirmationKind::deleteMeeting:
        return {"meeting_notes_delete_meeting_warning_title", "meeting_notes_delete_meeting_warning_message",
                "meeting_notes_delete_meeting_confirm", true};
    // Leaves the switch for the return below, which also gives a result for a value outside the
    // enum.
    case MeetingNotesConfirmationKind::deleteFromArchive:
        break;
    }
    return {"meeting_notes_delete_warning_title", "meeting_notes_delete_warning_message",
            "meeting_notes_delete_confirm", true};
}

MeetingNotesConfirmationAlert::MeetingNotesConfirmationAlert(MeetingNotesViewModel& model,
                                                             const UserDefaults& defaults, QWidget& window,
                                                             QObject* parent)
    : QObject(parent)
    , model_(model)
    , defaults_(defaults)
    , window_(window) {
    connect(&model_, &MeetingNotesViewModel::pendingConfirmationChanged, this,
            &MeetingNotesConfirmationAlert::follow);
    // A confirmation may already be pending when this object is made, and no signal would announce
    // it again.
    follow();
}

MeetingNotesConfirmationAlert::~MeetingNotesConfirmationAlert() {
    // The box is a child of the window, not of this object, so it would stay on screen without
    // this. Deleting a null pointer does nothing.
    delete box_.data();
}

void MeetingNotesConfirmationAlert::follow() {
    const std::optional<MeetingNotesConfirmation>& pending = model_.pendingConfirmation();
    // A repeated signal for the same confirmation leaves the open box alone. The test of box_
    // matters when the box was destroyed from outside: shown_ still matches then, but a new box is
    // needed.
    if (pending == shown_ && box_) {
        return;
    }
    // Must come before present, which overwrites box_ and shown_ and would lose track of the old
    // box.
    dismissBox();
    if (pending) {
        present(*pending);
    }
}

void MeetingNotesConfirmationAlert::present(const MeetingNotesConfirmation& confirmation) {
    const Keys k = keys(confirmation.kind);
    const auto localized = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    auto* box = new QMessageBox(&window_); // owned by the window; deleted when it closes
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(localized(k.title));
    box->setText(localized(k.title));
    // The title is an argument of the message, never part of its format: a "%" in it stays as written.
    box->setInformativeText(text::fillPlaceholders(localized(k.message), {confirmation.noteTitle}));
    QPushButton* confirm = box->addButton(localized(k.confirm), k.destructive ? QMessageBox::DestructiveRole
                                                                              : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(localized(kCancelKey), QMessageBox::RejectRole);
    // Return on a delete box therefore lands on cancel, while archiving and restoring take confirm
    // as the default.
    box->setDefaultButton(k.destructive ? cancel : confirm);
    // Named explicitly so that Escape and closing the box count as cancel.
    box->setEscapeButton(cancel);
    confirm->setObjectName(QStringLiteral("confirm"));
    cancel->setObjectName(QStringLiteral("cancel"));
    // The confirmation is captured by value: the reference passed in points into the model, whose
    // pending value can change before the user answers. With this object as context, the
    // connection ends when it is destroyed.
    connect(box, &QMessageBox::finished, this, [this, box, confirmation, confirm] {
        finished(box, confirmation, box->clickedButton() == confirm);
    });
    box_ = box;
    shown_ = confirmation;
    // Returns at once instead of blocking, so the answer comes later through the finished signal.
    box->open();
}

void MeetingNotesConfirmationAlert::dismissBox() {
    QMessageBox* const box = box_.data();
    // Both fields are cleared before the box is closed, so anything that runs during the close
    // already finds no box here.
    box_.clear();
    shown_.reset();
    if (box != nullptr) {
        // Closing an outdated box must not answer the request that replaced it.
        box->disconnect(this);
        box->close();
    }
}

void MeetingNotesConfirmationAlert::finished(QMessageBox* box, const MeetingNotesConfirmation& confirmation,
                                             bool confirmed) {
    // Cleared before the model is touched, since its change signal can lead straight back into
    // follow, which would otherwise close a box that is just finishing. A box that is no longer
    // the current one leaves the fields to its successor.
    if (box == box_.data()) {
        box_.clear();
        shown_.reset();
    }
    // Only the confirmation this box named may be answered; another one may be pending by now.
    if (model_.pendingConfirmation() != confirmation) {
        return;
    }
    if (confirmed) {
        model_.confirmPendingConfirmation();
    } else {
        model_.setPendingConfirmation(std::nullopt);
    }
}

} // namespace corvel
