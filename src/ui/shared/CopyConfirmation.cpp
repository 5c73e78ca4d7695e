/*
 * Turns a confirming flag on for a copy and off again through a timed wait that can be cancelled.
 * Each confirm() cancels the wait before it and starts its own, so the last copy decides when the
 * flag falls. end(), a hide of the owner and the destructor cancel the wait as well.
 */
#include "ui/shared/CopyConfirmation.h"

#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/TaskHandle.h"
#include "recording/Announcer.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace corvel {

CopyConfirmation::CopyConfirmation(QWidget* owner, const AsyncClock& clock, Announcer* announcer,
                                   const UserDefaults& defaults)
    : QObject(owner)
    , clock_(clock)
    , announcer_(announcer)
    , defaults_(defaults) {
    if (owner != nullptr) {
        owner->installEventFilter(this);
    }
}

CopyConfirmation::~CopyConfirmation() {
    reset_.cancel();
}

void CopyConfirmation::confirm() {
    setConfirming(true);
    announceCopied(announcer_, defaults_);
    reset_.cancel();
    // A fresh source, so that the new wait does not share the token just cancelled.
    reset_ = CancellationSource();
    // The coroutine can resume after this object is gone, so it captures a guarded pointer and the
    // clock's address instead of `this`.
    const QPointer<CopyConfirmation> self(this);
    const AsyncClock* clock = &clock_;
    TaskHandle<>::start(
        [self, clock](CancellationToken token) -> QCoro::Task<void> {
            co_await clock->sleep(kDurationSeconds, token);
            // A newer copy or the end cancelled this wait; only an uncancelled wait ends the confirmation.
            if (self && !token.isCancelled()) {
                self->setConfirming(false);
            }
        },
        reset_.token());
}

void CopyConfirmation::end() {
    reset_.cancel();
    setConfirming(false);
}

void CopyConfirmation::announceCopied(Announcer* announcer, const UserDefaults& defaults) {
    if (announcer != nullptr) {
        announcer->announce(LocalizationSupport::localizedString(QStringLiteral("copied"), defaults));
    }
}

bool CopyConfirmation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == parent()) {
        end();
    }
    return QObject::eventFilter(watched, event);
}

void CopyConfirmation::setConfirming(bool confirming) {
    if (confirming_ == confirming) {
        return;
    }
    confirming_ = confirming;
    Q_EMIT confirmingChanged(confirming);
}

} // namespace corvel
