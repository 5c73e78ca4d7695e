#pragma once

#include "ui/design/TranscriptScrollFollowResolver.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

namespace corvel {

// Decides whether a growing transcript follows its newest line: it watches the vertical scroll bar of
// the scroll area around the view it is attached to, measures after every scroll whether the visible
// area reaches the end (within 24 pixels), and notices scrolls towards the start that the user made
// (the bar's actions: wheel, keys, dragging; programmatic moves trigger none). Following turns off
// only on such a scroll away from the end and on again at the end; every change is reported through
// pinnedToBottomChanged. The owner's value passed to attach() always wins between measurements.
// Attachment and measurements run on a later turn of the event loop, one at a time. Main thread.
class TranscriptScrollObserver : public QObject {
    Q_OBJECT

public:
    static constexpr double kMovementTolerance = 0.5;
    static constexpr double kBottomTolerance = 24;

    explicit TranscriptScrollObserver(QObject* parent = nullptr);
    ~TranscriptScrollObserver() override;

    // `view` is the scroll area or any widget inside one; `isEnabled` is the owner's live-follow
    // setting (off detaches); `isFollowingLatest` is the follow state the owner shows now.
    void attach(QWidget* view, bool isEnabled, bool isFollowingLatest);
    void detach();

    bool isFollowingLatest() const { return followResolver_.isFollowingLatest; }
    bool isObserving() const { return observedArea_ != nullptr; }

    // The scroll area that `view` is or lies in, given overlay scroll bars; null when there is none.
    static QAbstractScrollArea* resolveScrollArea(QWidget* view);

Q_SIGNALS:
    void pinnedToBottomChanged(bool isFollowingLatest);

private:
    void attachDeferred(qint64 lifecycle);
    void onValueChanged();
    void onActionTriggered(int action);
    void scheduleMeasurement();
    void publishPinnedState();

    QPointer<QWidget> attachmentView_;
    QPointer<QAbstractScrollArea> observedArea_;
    QMetaObject::Connection valueConnection_;
    QMetaObject::Connection actionConnection_;
    bool attachmentScheduled_ = false;
    bool measurementScheduled_ = false;
    qint64 lifecycle_ = 0;
    bool hasUpwardUserScroll_ = false;
    TranscriptScrollFollowResolver followResolver_;
};

} // namespace corvel
