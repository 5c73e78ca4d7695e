#pragma once

#include "audio/AudioRecorder.h"
#include "foundation/AppError.h"
#include "recording/RecordingController.h"
#include "support/ManualClock.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace corvel::test {

// What the recorder controller does to a recorder, and how that recorder behaves, shared between a
// test and every recorder its factory makes.
struct RecorderScript {
    // Sleeps on the clock make start and stop wait until the test advances it.
    double startDelay = 0;
    double stopDelay = 0;
    bool failStart = false;
    bool failStop = false;

    QList<uint32_t> factoryTapIDs;
    QString startedPath;
    AudioRecorder::LevelCallback levels;
    AudioRecorder::ChunkCallback chunks;
    QList<std::pair<bool, RecordingAudioSource>> mutes;
    int stops = 0;
    // Stops that returned (the file closed).
    int stopsDone = 0;
};

// A recorder that writes nothing and follows its script; the only double of the recorder seam.
class ScriptedRecorder final : public AudioRecorder {
public:
    ScriptedRecorder(std::shared_ptr<RecorderScript> script, const ManualClock& clock)
        : script_(std::move(script))
        , clock_(clock) {}

    static RecordingController::RecorderFactory factory(std::shared_ptr<RecorderScript> script,
                                                        const ManualClock& clock) {
        return [script, clock = &clock](uint32_t tapID) -> QCoro::Task<std::unique_ptr<AudioRecorder>> {
            script->factoryTapIDs.append(tapID);
            return make(script, *clock);
        };
    }

    QCoro::Task<void> startRecording(QString filePath, bool, double, LevelCallback onLevelUpdate,
                                     ChunkCallback onAudioChunk, CancellationToken) override {
        const auto script = script_;
        const ManualClock& clock = clock_;
        script->startedPath = filePath;
        script->levels = std::move(onLevelUpdate);
        script->chunks = std::move(onAudioChunk);
        if (script->startDelay > 0)
            co_await clock.sleep(script->startDelay);
        if (script->failStart)
            throw AppError::audioCaptureFailed(QStringLiteral("scripted start failure"));
    }

    QCoro::Task<std::optional<QString>> stopRecording() override {
        const auto script = script_;
        const ManualClock& clock = clock_;
        ++script->stops;
        if (script->stopDelay > 0)
            co_await clock.sleep(script->stopDelay);
        if (script->failStop)
            throw AppError::audioCaptureFailed(QStringLiteral("scripted stop failure"));
        ++script->stopsDone;
        co_return script->startedPath;
    }

    void setSourceMuted(bool muted, RecordingAudioSource source) override {
        script_->mutes.append({muted, source});
    }
    CaptureHealth captureHealth() const override { return {}; }
    void setProblemHandler(ProblemHandler) override {}

private:
    static QCoro::Task<std::unique_ptr<AudioRecorder>> make(std::shared_ptr<RecorderScript> script,
                                                            const ManualClock& clock) {
        co_return std::make_unique<ScriptedRecorder>(std::move(script), clock);
    }

    std::shared_ptr<RecorderScript> script_;
    const ManualClock& clock_;
};

} // namespace corvel::test
