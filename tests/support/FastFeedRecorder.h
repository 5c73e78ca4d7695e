#pragma once

#include "audio/AudioRecorder.h"
#include "audio/MixThread.h"
#include "audio/MixedAudioChunk.h"
#include "audio/MixedChunkWriter.h"
#include "audio/WavFileWriter.h"
#include "recording/RecordingController.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

namespace corvel::test {

// How a fast-fed recording runs, shared between the caller and every recorder its factory makes.
struct FastFeedScript {
    double audioSeconds = 30 * 60; // of audio, after which the feed stops by itself
    double speed = 10;             // times real time
    std::atomic<int64_t> fedFrames{0};
    std::atomic<bool> finished{false};
};

// A recorder whose capture side is a 220 Hz tone made on the spot, `speed` times faster than real
// time, in the 20 ms chunks a real mix produces. What follows the capture is the real sink path: the
// chunk writer on a write thread of its own appends each chunk to the WAV file and then hands it to
// the chunk callback (the live transcription's queue) and the level callback. The only double of the
// capture side; for measures of what a long recording costs the app without waiting for it.
class FastFeedRecorder final : public AudioRecorder {
public:
    explicit FastFeedRecorder(std::shared_ptr<FastFeedScript> script)
        : script_(std::move(script)) {}
    ~FastFeedRecorder() override { stopFeed(); }
    FastFeedRecorder(const FastFeedRecorder&) = delete;
    FastFeedRecorder& operator=(const FastFeedRecorder&) = delete;

    static RecordingController::RecorderFactory factory(std::shared_ptr<FastFeedScript> script) {
        return [script](uint32_t) -> QCoro::Task<std::unique_ptr<AudioRecorder>> { return make(script); };
    }

    QCoro::Task<void> startRecording(QString filePath, bool, double sampleRate, LevelCallback onLevelUpdate,
                                     ChunkCallback onAudioChunk, CancellationToken) override {
        auto file = std::make_shared<WavFileWriter>(filePath, static_cast<int>(sampleRate));
        rate_ = sampleRate;
        chunkFrames_ = static_cast<int64_t>(sampleRate / 50);
        totalFrames_ = static_cast<int64_t>(script_->audioSeconds * sampleRate);
        thread_.runSync([&] {
            writer_.start(std::move(file), sampleRate, std::move(onLevelUpdate), std::move(onAudioChunk), {});
        });
        thread_.startTimer(std::chrono::milliseconds(20), [this] { feedDue(); });
        co_return;
    }

    QCoro::Task<std::optional<QString>> stopRecording() override {
        QString path = stopFeed();
        co_return path.isEmpty() ? std::nullopt : std::optional(path);
    }

    void setSourceMuted(bool, RecordingAudioSource) override {}
    CaptureHealth captureHealth() const override { return {true, true, true}; }
    void setProblemHandler(ProblemHandler) override {}

private:
    static QCoro::Task<std::unique_ptr<AudioRecorder>> make(std::shared_ptr<FastFeedScript> script) {
        co_return std::make_unique<FastFeedRecorder>(std::move(script));
    }

    // Write thread only: writes the chunks due by now at the feed's speed, so a late tick on a
    // loaded machine catches up instead of losing audio.
    void feedDue() {
        const auto now = std::chrono::steady_clock::now();
        if (!startedAt_) {
            startedAt_ = now;
        }
        const double elapsed = std::chrono::duration<double>(now - *startedAt_).count();
        const auto due = std::min(totalFrames_, static_cast<int64_t>(elapsed * script_->speed * rate_));
        while (fed_ + chunkFrames_ <= due) {
            feedOne();
        }
        if (fed_ + chunkFrames_ > totalFrames_) {
            script_->finished = true;
        }
    }

    void feedOne() {
        MixedAudioChunk chunk;
        chunk.samples.resize(static_cast<size_t>(chunkFrames_));
        for (int64_t i = 0; i < chunkFrames_; ++i) {
            const double t = static_cast<double>(fed_ + i) / rate_;
            chunk.samples[static_cast<size_t>(i)] =
                static_cast<int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 220.0 * t));
        }
        chunk.systemLevel = 0.25F;
        chunk.microphoneLevel = 0.25F;
        writer_.write(chunk);
        fed_ += chunkFrames_;
        script_->fedFrames = fed_;
    }

    QString stopFeed() {
        if (stopped_) {
            return {};
        }
        stopped_ = true;
        QString path;
        thread_.runSync([&] {
            thread_.stopTimer();
            path = writer_.finish();
        });
        return path;
    }

    std::shared_ptr<FastFeedScript> script_;
    MixedChunkWriter writer_{[](bool, const QString&) {}};
    double rate_ = 24000;
    int64_t chunkFrames_ = 480;
    int64_t totalFrames_ = 0;
    int64_t fed_ = 0;
    std::optional<std::chrono::steady_clock::time_point> startedAt_;
    bool stopped_ = false;
    MixThread thread_{"corvel-feed"}; // last: stops before what it uses goes
};

} // namespace corvel::test
