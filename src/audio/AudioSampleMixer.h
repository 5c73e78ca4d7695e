#pragma once

#include "audio/MixedAudioChunk.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvel {

// Two queues of converted mono samples (system, microphone) mixed into saturated chunks.
// Not thread-safe: the owning recorder touches it from its mix thread only.
class AudioSampleMixer {
public:
    enum class Source {
        system,
        microphone,
    };

    static constexpr std::ptrdiff_t compactionThreshold = 4096;

    // Empties both queues (keeping capacity), rewinds both and unmutes both.
    void reset();

    // Muting discards what the source has queued so nothing from before the mute is heard.
    void setMuted(Source source, bool muted);
    bool isMuted(Source source) const;

    // Samples of a muted source are dropped, not queued.
    void append(Source source, std::span<const int16_t> samples);

    // Up to frameCount samples of each source, summed with 16-bit saturation. Once anything is
    // taken (or silence is asked for) the chunk holds exactly frameCount samples, padded with 0.
    MixedAudioChunk mixedChunk(int frameCount, bool produceSilence);

    std::ptrdiff_t unreadCount(Source source) const;
    bool hasUnreadSamples() const;
    std::ptrdiff_t readIndex(Source source) const;
    std::ptrdiff_t queuedCount(Source source) const;

private:
    struct Queue {
        std::vector<int16_t> samples;
        std::ptrdiff_t readIndex = 0;
        bool muted = false;

        std::ptrdiff_t unread() const { return static_cast<std::ptrdiff_t>(samples.size()) - readIndex; }
    };

    static void compact(Queue& queue);
    Queue& queue(Source source);
    const Queue& queue(Source source) const;

    Queue system_;
    Queue microphone_;
};

} // namespace corvel
