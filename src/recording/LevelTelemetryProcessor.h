#pragma once

#include "audio/RecordingAudioSource.h"
#include "recording/LevelPublishUpdate.h"

#include <QDateTime>
#include <QUuid>

#include <mutex>
#include <optional>

namespace corvel {

// Turns the recorder's raw levels (one pair per 20 ms chunk) into smoothed levels and lets at most
// one update through per publish interval, and only one that shows something new: a level in another
// thousandth (finer than a pixel of any meter), a level that reached or left zero, or the next whole
// second of the recording's duration. Every update wakes the main thread, so steady or silent audio
// costs it one wake-up a second instead of twelve.
//
// Shared between the recorder's write thread, which ingests, and the main thread, which resets it
// and sets the mutes; every access to its state holds `mutex_`. `ingest` does constant work and
// never allocates: it runs on the write thread under a lock the main thread also takes.
class LevelTelemetryProcessor {
public:
    explicit LevelTelemetryProcessor(double wavePublishInterval);

    double wavePublishInterval() const { return wavePublishInterval_; }

    // Starts a new level epoch: levels and the publish gate back to 0, both sources unmuted. The
    // first ingest after a reset always publishes.
    void reset(const QUuid& sessionID, const std::optional<QDateTime>& sessionStartDate);
    // From now on updates carry the time since `startDate`.
    void setSessionStartDate(const QDateTime& startDate);
    // Muting also drops the source's smoothed level to 0.
    void setMuted(bool muted, RecordingAudioSource source);

    // One level sample: muted sources count as 0, inputs are clamped to 0...1 (NaN counts as 0) and
    // smoothed (new sample 0.45, previous 0.55); a smoothed level below a quarter of one 16-bit sample
    // step is silence and becomes exactly 0. `now` is seconds of uptime, `currentDate` the wall
    // clock. Gives an update when at least the publish interval has passed since the last one and
    // what it shows differs from the last one (always the first after a reset).
    std::optional<LevelPublishUpdate> ingest(float system, float mic, double now,
                                             const QDateTime& currentDate);

private:
    // What an update shows, as far as the publish gate tells updates apart.
    struct Shown {
        int systemStep = 0;
        int micStep = 0;
        std::optional<qint64> wholeSeconds;

        bool operator==(const Shown&) const = default;
    };

    const double wavePublishInterval_;
    std::mutex mutex_;
    QUuid sessionID_;
    std::optional<QDateTime> sessionStartDate_;
    float smoothedSystemLevel_ = 0.0F;
    float smoothedMicLevel_ = 0.0F;
    double lastWavePublishTimestamp_ = 0.0;
    std::optional<Shown> lastShown_;
    bool systemMuted_ = false;
    bool microphoneMuted_ = false;
};

} // namespace corvel
