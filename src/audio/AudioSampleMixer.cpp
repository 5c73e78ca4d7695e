/*
 * Mixes two sample streams into chunks of fixed length. append adds to the end of a source's
 * vector, and mixedChunk reads from its read index, which moves forward instead of erasing samples
 * on each read. compact later reclaims the consumed front, so positions in the vector change while
 * the number of unread samples stays the same. Muting empties a queue and blocks further appends
 * until it is lifted.
 */
#include "audio/AudioSampleMixer.h"

#include <algorithm>

namespace corvel {

namespace {

constexpr int32_t maxSample = 32767;
constexpr int32_t minSample = -32768;

// The sum is formed in 32 bits, where two 16-bit samples can't overflow, and then clamped: 30000 +
// 10000 = 40000 gives 32767 instead of wrapping to a negative sample.
int16_t saturatedSum(int32_t a, int32_t b) {
    return static_cast<int16_t>(std::clamp(a + b, minSample, maxSample));
}

// Magnitude as unsigned so that -32768 gives 32768 rather than overflowing.
uint32_t magnitude(int16_t sample) {
    const int32_t value = sample;
    return static_cast<uint32_t>(value < 0 ? -value : value);
}

float levelFromPeak(uint32_t peak) {
    if (peak == 0) {
        return 0.0F;
    }
    // The cap matters for a peak of 32768, which would otherwise give slightly more than 1.
    return std::min(1.0F, static_cast<float>(peak) / 32767.0F);
}

} // namespace

void AudioSampleMixer::reset() {
    for (Queue* q : {&system_, &microphone_}) {
        q->samples.clear();
        q->readIndex = 0;
        q->muted = false;
    }
}

// Unmuting restores nothing: the source starts again with an empty queue and whatever is appended
// from then on.
void AudioSampleMixer::setMuted(Source source, bool muted) {
    Queue& q = queue(source);
    q.muted = muted;
    if (muted) {
        q.samples.clear();
        q.readIndex = 0;
    }
}

bool AudioSampleMixer::isMuted(Source source) const {
    return queue(source).muted;
}

void AudioSampleMixer::append(Source source, std::span<const int16_t> samples) {
    Queue& q = queue(source);
    if (q.muted || samples.empty()) {
        return;
    }
    q.samples.insert(q.samples.end(), samples.begin(), samples.end());
}

MixedAudioChunk AudioSampleMixer::mixedChunk(int frameCount, bool produceSilence) {
    if (frameCount <= 0) {
        return MixedAudioChunk::empty;
    }
    // With nothing unread, produceSilence decides between no chunk and a full chunk of zeros with
    // both levels at 0.
    if (!produceSilence && !hasUnreadSamples()) {
        return MixedAudioChunk::empty;
    }
    const std::ptrdiff_t n = frameCount;
    // Each source gives what it has, up to the frame count. For 4 frames with 6 system and 2
    // microphone samples unread, the takes are 4 and 2; the last two outputs are system alone, and
    // 2 system samples stay queued.
    const auto takeOf = [n](const Queue& q) { return q.muted ? std::ptrdiff_t{0} : std::min(n, q.unread()); };
    const std::ptrdiff_t systemTake = takeOf(system_);
    const std::ptrdiff_t microphoneTake = takeOf(microphone_);

    MixedAudioChunk chunk;
    chunk.samples.assign(static_cast<size_t>(n), 0);
    const int16_t* systemIn = system_.samples.data() + system_.readIndex;
    const int16_t* microphoneIn = microphone_.samples.data() + microphone_.readIndex;
    uint32_t systemPeak = 0;
    uint32_t microphonePeak = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const int16_t s = i < systemTake ? systemIn[i] : int16_t{0};
        const int16_t m = i < microphoneTake ? microphoneIn[i] : int16_t{0};
        chunk.samples[static_cast<size_t>(i)] = saturatedSum(s, m);
        // Peaks are taken from each source before mixing, so a loud source does not raise the
        // other's level.
        systemPeak = std::max(systemPeak, magnitude(s));
        microphonePeak = std::max(microphonePeak, magnitude(m));
    }
    system_.readIndex += systemTake;
    microphone_.readIndex += microphoneTake;
    // Compaction has to wait until the loop is done, because it moves or clears the samples the
    // input pointers refer to.
    compact(system_);
    compact(microphone_);
    chunk.systemLevel = levelFromPeak(systemPeak);
    chunk.microphoneLevel = levelFromPeak(microphonePeak);
    return chunk;
}

void AudioSampleMixer::compact(Queue& q) {
    if (q.readIndex <= 0) {
        return;
    }
    const auto size = static_cast<std::ptrdiff_t>(q.samples.size());
    // A fully consumed queue is rewound at no copying cost, whatever its size.
    if (q.readIndex >= size) {
        q.samples.clear();
        q.readIndex = 0;
        return;
    }
    // Copy down only when the consumed prefix is large and at least half the array, so the
    // cost of moving the tail is paid back by the samples already consumed.
    if (q.readIndex >= compactionThreshold && 2 * q.readIndex >= size) {
        // With 10000 samples stored, a read index of 4096 moves nothing, since 8192 is below
        // 10000; at 5000 the remaining 5000 samples are moved to the front.
        q.samples.erase(q.samples.begin(), q.samples.begin() + q.readIndex);
        q.readIndex = 0;
    }
}

std::ptrdiff_t AudioSampleMixer::unreadCount(Source source) const {
    return queue(source).unread();
}

bool AudioSampleMixer::hasUnreadSamples() const {
    return system_.unread() > 0 || microphone_.unread() > 0;
}

std::ptrdiff_t AudioSampleMixer::readIndex(Source source) const {
    return queue(source).readIndex;
}

// Includes consumed samples that are not yet compacted away, so it can exceed unreadCount by the
// read index.
std::ptrdiff_t AudioSampleMixer::queuedCount(Source source) const {
    return static_cast<std::ptrdiff_t>(queue(source).samples.size());
}

AudioSampleMixer::Queue& AudioSampleMixer::queue(Source source) {
    return source == Source::system ? system_ : microphone_;
}

const AudioSampleMixer::Queue& AudioSampleMixer::queue(Source source) const {
    return source == Source::system ? system_ : microphone_;
}

} // namespace corvel
