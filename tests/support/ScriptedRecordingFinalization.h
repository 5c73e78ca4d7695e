#pragma once

#include "recording/RecordingFinalization.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace corvel::test {

// The stages after a stop as a test scripts them: each runs its function when one is set and does
// nothing otherwise. Attach it to the view model with `attachFinalization`.
class ScriptedRecordingFinalization final : public RecordingFinalization {
public:
    using Finish = std::function<QCoro::Task<void>(
        RecordingSession session, std::optional<QUuid> pendingMeetingID, LiveTranscriptionResult liveResult)>;
    using Reconcile = std::function<QCoro::Task<void>()>;

    Finish finish;
    Reconcile reconcile;

    QCoro::Task<void> finishRecording(RecordingSession session, std::optional<QUuid> pendingMeetingID,
                                      LiveTranscriptionResult liveResult) override {
        if (const Finish run = finish) {
            co_await run(std::move(session), pendingMeetingID, std::move(liveResult));
        }
    }

    QCoro::Task<void> reconcilePendingRecordings() override {
        if (const Reconcile run = reconcile) {
            co_await run();
        }
    }
};

} // namespace corvel::test
