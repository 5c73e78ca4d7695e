/*
 * Watches the vertical scroll bar around a view and signals when following the newest line turns
 * on or off. `attach` finds the scroll area on a later turn of the event loop and connects to its
 * bar; the bar's signals then ask for a measurement, which `publishPinnedState` hands to the
 * follow resolver. Deferred calls carry the `lifecycle_` they were made under, and `detach` raises
 * it, so calls left over from an earlier attachment do nothing.
 */
#include "ui/design/TranscriptScrollObserver.h"

#include "ui/design/CorvelOverlayScrollers.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace corvel {

TranscriptScrollObserver::TranscriptScrollObserver(QObject* parent)
    : QObject(parent) {}

TranscriptScrollObserver::~TranscriptScrollObserver() {
    detach();
}

// Starts at `view` itself, so a view that is a scroll area is its own answer; otherwise the
// nearest one above it wins. A successful search also gives the area overlay scrollers.
QAbstractScrollArea* TranscriptScrollObserver::resolveScrollArea(QWidget* view) {
    for (QWidget* current = view; current != nullptr; current = current->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(current)) {
            corvelUseOverlayScrollers(area);
            return area;
        }
    }
    return nullptr;
}

void TranscriptScrollObserver::attach(QWidget* view, bool isEnabled, bool isFollowingLatest) {
    if (!isEnabled) {
        detach();
        return;
    }
    if (attachmentView_ == nullptr || attachmentView_ != view) {
        detach();
        attachmentView_ = view;
    }
    // Must come after `detach`, which resets this to true. The caller's value is taken over
    // without a signal.
    followResolver_.isFollowingLatest = isFollowingLatest;
    if (observedArea_ != nullptr) {
        scheduleMeasurement();
        return;
    }
    if (attachmentScheduled_) {
        return;
    }
    attachmentScheduled_ = true;
    QTimer::singleShot(0, this, [this, lifecycle = lifecycle_] { attachDeferred(lifecycle); });
}

void TranscriptScrollObserver::attachDeferred(qint64 lifecycle) {
    // Checked before the flag is cleared: a stale call must not clear the flag of a newer
    // attachment.
    if (lifecycle != lifecycle_ || attachmentView_ == nullptr) {
        return;
    }
    attachmentScheduled_ = false;
    QAbstractScrollArea* area = resolveScrollArea(attachmentView_);
    // With the flag already cleared, a later `attach` for the same view searches again.
    if (area == nullptr) {
        return;
    }
    observedArea_ = area;
    QScrollBar* bar = area->verticalScrollBar();
    valueConnection_ =
        connect(bar, &QScrollBar::valueChanged, this, &TranscriptScrollObserver::onValueChanged);
    actionConnection_ =
        connect(bar, &QScrollBar::actionTriggered, this, &TranscriptScrollObserver::onActionTriggered);
    scheduleMeasurement();
}

void TranscriptScrollObserver::onValueChanged() {
    if (observedArea_ == nullptr) {
        return;
    }
    scheduleMeasurement();
}

void TranscriptScrollObserver::onActionTriggered(int) {
    if (observedArea_ == nullptr) {
        return;
    }
    // The bar announces a user's action before it takes the new value: the slider position is where
    // the user is going, the value where the view still is.
    const QScrollBar* bar = observedArea_->verticalScrollBar();
    // Negative means upward: a slider at 380 with the value still 400 gives -20.
    const double movement = static_cast<double>(bar->sliderPosition()) - bar->value();
    if (movement < -kMovementTolerance) {
        hasUpwardUserScroll_ = true;
    }
    scheduleMeasurement();
}

// Requests made before the timer fires share one measurement, which reads the bar once it has
// taken its new value.
void TranscriptScrollObserver::scheduleMeasurement() {
    if (measurementScheduled_) {
        return;
    }
    measurementScheduled_ = true;
    QTimer::singleShot(0, this, [this, lifecycle = lifecycle_] {
        if (lifecycle != lifecycle_) {
            return;
        }
        measurementScheduled_ = false;
        publishPinnedState();
    });
}

void TranscriptScrollObserver::publishPinnedState() {
    if (observedArea_ == nullptr) {
        return;
    }
    const QScrollBar* bar = observedArea_->verticalScrollBar();
    // Document height minus visible bottom, in the bar's pixels.
    const bool pinned = static_cast<double>(bar->maximum()) - bar->value() <= kBottomTolerance;
    const bool upward = hasUpwardUserScroll_;
    // Used up by each measurement, even one that changes nothing; otherwise an old upward scroll
    // could turn following off when content grows later.
    hasUpwardUserScroll_ = false;
    if (const std::optional<bool> changed = followResolver_.resolve(pinned, upward)) {
        Q_EMIT pinnedToBottomChanged(*changed);
    }
}

// May be called repeatedly or before any `attach`. Clearing both scheduled flags lets the next
// attachment set its own timers, as the pending ones are now void.
void TranscriptScrollObserver::detach() {
    ++lifecycle_;
    attachmentScheduled_ = false;
    measurementScheduled_ = false;
    disconnect(valueConnection_);
    disconnect(actionConnection_);
    observedArea_ = nullptr;
    attachmentView_ = nullptr;
    hasUpwardUserScroll_ = false;
    followResolver_.isFollowingLatest = true;
}

} // namespace corvel
