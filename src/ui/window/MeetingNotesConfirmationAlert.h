#pragma once

#include "meetingnotes/MeetingNotesConfirmation.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace corvel {

class MeetingNotesViewModel;
class UserDefaults;

// Asks before a note is archived, restored or deleted: a window-modal box for the view model's pending
// confirmation, its title, its message (the note's title filled into the message's one placeholder,
// shown as plain text) and a confirm and a cancel button; the delete kinds confirm with a destructive
// button. A newer request replaces the box. Confirming acts only while the model still waits for the
// very confirmation the box shows; cancelling, Escape and closing clear it. Main thread.
class MeetingNotesConfirmationAlert : public QObject {
    Q_OBJECT

public:
    struct Keys {
        const char* title;
        const char* message; // one placeholder: the note's title
        const char* confirm;
        bool destructive;
    };
    static constexpr char kCancelKey[] = "meeting_notes_confirmation_cancel";

    static Keys keys(MeetingNotesConfirmationKind kind);

    // `window` parents the box; the model and defaults outlive this object.
    MeetingNotesConfirmationAlert(MeetingNotesViewModel& model, const UserDefaults& defaults, QWidget& window,
                                  QObject* parent = nullptr);
    ~MeetingNotesConfirmationAlert() override;

    // The box on screen, if any, and the confirmation it asks about.
    QMessageBox* box() const { return box_; }
    const std::optional<MeetingNotesConfirmation>& shown() const { return shown_; }

private:
    void follow();
    void present(const MeetingNotesConfirmation& confirmation);
    void dismissBox();
    void finished(QMessageBox* box, const MeetingNotesConfirmation& confirmation, bool confirmed);

    MeetingNotesViewModel& model_;
    const UserDefaults& defaults_;
    QWidget& window_;
    QPointer<QMessageBox> box_;
    std::optional<MeetingNotesConfirmation> shown_;
};

} // namespace corvel
