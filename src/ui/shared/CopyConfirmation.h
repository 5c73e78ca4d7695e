#pragma once

#include "foundation/CancellationToken.h"

#include <QObject>

class QWidget;

namespace corvel {

class Announcer;
class AsyncClock;
class UserDefaults;

// The feedback of a copy button (the note pages' inline actions, the assistant's icon buttons): each
// copy shows the confirmation, speaks the localised "copied" and keeps the confirmation up until 1.5 s
// after the last copy. Hiding the button ends the confirmation at once, so a button shown again never
// comes back with a checkmark nothing will take away. Main thread.
class CopyConfirmation : public QObject {
    Q_OBJECT

public:
    static constexpr double kDurationSeconds = 1.5;
    // The ease-out cross-fade between the icon and the checkmark, left out under reduce motion.
    static constexpr int kAnimationMs = 150;

    // `owner` is the button: its hiding ends the confirmation, and it owns this object. The clock, the
    // announcer (which may be null: nothing is spoken) and the defaults outlive it.
    CopyConfirmation(QWidget* owner, const AsyncClock& clock, Announcer* announcer,
                     const UserDefaults& defaults);
    ~CopyConfirmation() override;

    bool isConfirming() const { return confirming_; }

    // A copy happened: confirm, announce, and end 1.5 s from now.
    void confirm();
    // Ends the confirmation now.
    void end();

    // Speaks the localised "copied" through `announcer` (nothing when it is null).
    static void announceCopied(Announcer* announcer, const UserDefaults& defaults);

Q_SIGNALS:
    void confirmingChanged(bool confirming);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setConfirming(bool confirming);

    const AsyncClock& clock_;
    Announcer* announcer_;
    const UserDefaults& defaults_;
    bool confirming_ = false;
    // Cancels the wait that ends the current confirmation.
    CancellationSource reset_;
};

} // namespace corvel
