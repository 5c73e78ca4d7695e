#include "recording/LevelTelemetryProcessor.h"

#include <algorithm>
#include <cmath>

namespace corvel {
namespace {

constexpr float kNewSampleWeight = 0.45F;
constexpr float kPreviousWeight = 0.55F;
// Below a quarter of the smallest level a 16-bit sample can have (1/32767), a smoothed level is what
// is left of a sound that has stopped. Decaying by 0.55 a chunk it would otherwise end on the smallest
// subnormal float and stay there, since 0.55 of that rounds back up to it: a meter would keep its
// sliver for good after the audio went silent.
constexpr float kSilenceFloor = 0.25F / 32767.0F;

float clampedLevel(float level) {
    if (std::isnan(level) || level < 0.0F)
        return 0.0F;
    return level > 1.0F ? 1.0F : level;
}

float smoothed(float input, float previous) {
    const float level = input * kNewSampleWeight + previous * kPreviousWeight;
    return level < kSilenceFloor ? 0.0F : level;
}

// The level in thousandths, with every level above zero at least one: a meter draws a sliver for
// any level above zero and nothing at zero. The meter's colour thresholds are whole thousandths, so
// crossing one always changes the step.
int visibleStep(float level) {
    if (!(level > 0.0F))
        return 0;
    return std::max(1, static_cast<int>(std::floor(static_cast<double>(level) * 1000.0)));
}

} // namespace

LevelTelemetryProcessor::LevelTelemetryProcessor(double wavePublishInterval)
    : wavePublishInterval_(wavePublishInterval)
    , sessionID_(QUuid::createUuid()) {}

void LevelTelemetryProcessor::reset(const QUuid& sessionID,
                                    const std::optional<QDateTime>& sessionStartDate) {
    const std::lock_guard lock(mutex_);
    sessionID_ = sessionID;
    sessionStartDate_ = sessionStartDate;
    smoothedSystemLevel_ = 0.0F;
    smoothedMicLevel_ = 0.0F;
    lastWavePublishTimestamp_ = 0.0;
    lastShown_.reset();
    systemMuted_ = false;
    microphoneMuted_ = false;
}

void LevelTelemetryProcessor::setSessionStartDate(const QDateTime& startDate) {
    const std::lock_guard lock(mutex_);
    sessionStartDate_ = startDate;
}

void LevelTelemetryProcessor::setMuted(bool muted, RecordingAudioSource source) {
    const std::lock_guard lock(mutex_);
    if (source == RecordingAudioSource::microphone) {
        microphoneMuted_ = muted;
        if (muted)
            smoothedMicLevel_ = 0.0F;
    } else {
        systemMuted_ = muted;
        if (muted)
            smoothedSystemLevel_ = 0.0F;
    }
}

std::optional<LevelPublishUpdate> LevelTelemetryProcessor::ingest(float system, float mic, double now,
                                                                  const QDateTime& currentDate) {
    const std::lock_guard lock(mutex_);
    const float systemInput = systemMuted_ ? 0.0F : clampedLevel(system);
    const float micInput = microphoneMuted_ ? 0.0F : clampedLevel(mic);
    smoothedSystemLevel_ = smoothed(systemInput, smoothedSystemLevel_);
    smoothedMicLevel_ = smoothed(micInput, smoothedMicLevel_);
    if (now - lastWavePublishTimestamp_ < wavePublishInterval_)
        return std::nullopt;
    std::optional<double> duration;
    Shown shown{visibleStep(smoothedSystemLevel_), visibleStep(smoothedMicLevel_), std::nullopt};
    if (sessionStartDate_) {
        const qint64 milliseconds = sessionStartDate_->msecsTo(currentDate);
        duration = static_cast<double>(milliseconds) / 1000.0;
        shown.wholeSeconds = milliseconds >= 0 ? milliseconds / 1000 : -1;
    }
    if (lastShown_ == shown)
        return std::nullopt;
    lastShown_ = shown;
    lastWavePublishTimestamp_ = now;
    return LevelPublishUpdate{sessionID_, LevelUIUpdate{smoothedSystemLevel_, smoothedMicLevel_, duration}};
}

} // namespace corvel
