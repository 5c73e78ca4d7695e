#include "recording/LevelTelemetryProcessor.h"

#include <cmath>

namespace corvel {
namespace {

constexpr float kNewSampleWeight = 0.45F;
constexpr float kPreviousWeight = 0.55F;

float clampedLevel(float level) {
    if (std::isnan(level) || level < 0.0F)
        return 0.0F;
    return level > 1.0F ? 1.0F : level;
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
    smoothedSystemLevel_ = systemInput * kNewSampleWeight + smoothedSystemLevel_ * kPreviousWeight;
    smoothedMicLevel_ = micInput * kNewSampleWeight + smoothedMicLevel_ * kPreviousWeight;
    if (now - lastWavePublishTimestamp_ < wavePublishInterval_)
        return std::nullopt;
    lastWavePublishTimestamp_ = now;
    std::optional<double> duration;
    if (sessionStartDate_)
        duration = static_cast<double>(sessionStartDate_->msecsTo(currentDate)) / 1000.0;
    return LevelPublishUpdate{sessionID_, LevelUIUpdate{smoothedSystemLevel_, smoothedMicLevel_, duration}};
}

} // namespace corvel
