/*
 * Plays one note's audio through a worker thread that owns the decoder and feeds a ring, which the
 * stream's callback empties. Control calls only record wishes under the mutex (play or pause, a
 * seek target, stop) and wake the worker, which acts on them one per loop pass. A generation
 * number, raised by each seek, lets late blocks and drain callbacks notice they are outdated. News
 * from the worker and the stream is posted to this object's thread before a signal is emitted. An
 * engine is opened once, as a file or as a stream, before play can succeed.
 */
#include "notes/PulseNotePlaybackEngine.h"

#include "foundation/LocalizationSupport.h"
#include "notes/FileAudioByteSource.h"
#include "notes/NoteAudioDecoder.h"
#include "notes/NotePlaybackFailure.h"
#include "notes/PlaybackRing.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulsePlaybackStream.h"

#include <QMetaObject>

#include <bit>
#include <chrono>
#include <cmath>

namespace corvel {

namespace {

static_assert(std::endian::native == std::endian::little, "the playback stream takes little-endian samples");

constexpr int kRingSeconds = 2;
// The worker decodes the next block once this much of the ring is free.
constexpr size_t kRefillSamples = 8192;
// A missed wake-up costs at most this much.
constexpr auto kIdleWait = std::chrono::milliseconds(20);

// Lends a shared byte source to one decoder.
class SharedByteSource final : public NoteAudioByteSource {
public:
    explicit SharedByteSource(std::shared_ptr<NoteAudioByteSource> source)
        : source_(std::move(source)) {}
    std::optional<int64_t> size() override { return source_->size(); }
    size_t read(int64_t offset, std::span<std::byte> out) override { return source_->read(offset, out); }
    void interrupt() override { source_->interrupt(); }
    void cancelOutstanding() override { source_->cancelOutstanding(); }
    void setByteRate(double bytesPerSecond) override { source_->setByteRate(bytesPerSecond); }

private:
    std::shared_ptr<NoteAudioByteSource> source_;
};

} // namespace

PulseNotePlaybackEngine::PulseNotePlaybackEngine(const UserDefaults& defaults, StreamSources streams,
                                                 QObject* parent)
    : NotePlaybackEngine(parent)
    , defaults_(&defaults)
    , streams_(std::move(streams)) {}

// The stop flag is set and a blocked read interrupted under the lock, so the source cannot be
// released in between. The worker must be joined before the stream goes, because serve() uses it,
// and the stream goes before the connection it was built on.
PulseNotePlaybackEngine::~PulseNotePlaybackEngine() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (interruptible_ != nullptr) {
            interruptible_->interrupt();
        }
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    output_ = nullptr;
    stream_.reset();
    connection_.reset();
}

NotePlaybackError PulseNotePlaybackEngine::failure(const QString& domain, qint64 code) const {
    return NotePlaybackError{domain, code,
                             LocalizationSupport::localizedString(
                                 QStringLiteral("meeting_notes_audio_playback_failed"), *defaults_)};
}

// Opens the decoder on the calling thread, so the duration is known on return and ready is not
// emitted for files. Errors found here are returned; those from the output come later through
// failed.
std::optional<NotePlaybackError> PulseNotePlaybackEngine::openFile(const QString& path) {
    try {
        std::unique_ptr<NoteAudioDecoder> decoder =
            NoteAudioDecoder::open(std::make_unique<FileAudioByteSource>(path));
        duration_ = decoder->duration();
        start(std::move(decoder), nullptr);
        return std::nullopt;
    } catch (const NotePlaybackFailure& error) {
        failed_ = true;
        return failure(error.error().domain, error.error().code);
    }
}

void PulseNotePlaybackEngine::openStream(const QString& noteID) {
    std::unique_ptr<NoteAudioByteSource> source = streams_ ? streams_(noteID) : nullptr;
    if (!source) {
        const NotePlaybackError error = failure(QStringLiteral("api"), 0);
        // Posted rather than emitted directly, so the signal arrives after this call has returned,
        // as other stream failures do.
        post([this, error] {
            failed_ = true;
            Q_EMIT failed(error);
        });
        return;
    }
    {
        // Set before the worker starts, so that a seek or teardown during the very first read can
        // already reach the source.
        const std::lock_guard lock(mutex_);
        interruptible_ = source.get();
    }
    start(nullptr, std::move(source));
}

void PulseNotePlaybackEngine::start(std::unique_ptr<NoteAudioDecoder> decoder,
                                    std::unique_ptr<NoteAudioByteSource> source) {
    // May run only once per engine: assigning over a joinable std::thread terminates the process.
    worker_ = std::thread([this, decoder = std::move(decoder), source = std::move(source)]() mutable {
        run(std::move(decoder), std::move(source));
    });
}

// True means the wish was accepted, not that sound is out. While a stream is still opening the
// flag simply waits until serve() first looks at it.
bool PulseNotePlaybackEngine::play() {
    if (failed_ || !worker_.joinable()) {
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        wantPlaying_ = true;
        if (finished_) {
            // Played out: playing again from here ends at once, as it did.
            seekRequest_ = duration_;
            shownPosition_ = duration_;
            ++generation_;
            finished_ = false;
        }
    }
    wake();
    playing_ = true;
    return true;
}

void PulseNotePlaybackEngine::pause() {
    {
        const std::lock_guard lock(mutex_);
        wantPlaying_ = false;
    }
    wake();
    playing_ = false;
}

void PulseNotePlaybackEngine::seek(double seconds) {
    // Negative, infinite and NaN targets all become 0. The upper end is not limited here.
    const double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    {
        const std::lock_guard lock(mutex_);
        seekRequest_ = target;
        // Shown by currentTime() until the worker has carried out the seek, so the position does
        // not jump back to the old place meanwhile.
        shownPosition_ = target;
        ++generation_;
        finished_ = false;
        if (interruptible_ != nullptr) {
            // Cuts a blocking read short; otherwise the worker would reach the new request only
            // after that read had finished.
            interruptible_->cancelOutstanding();
        }
    }
    wake();
}

// Picks the first that applies: the full duration once finished, the target of a pending seek, the
// frozen base while paused, or base plus what has played since. With base 30 s, a mark of
// 2,000,000 µs and 3,500,000 µs played, that is 31.5 s.
double PulseNotePlaybackEngine::currentTime() const {
    std::unique_lock lock(mutex_);
    if (finished_) {
        return duration_;
    }
    if (shownPosition_) {
        return *shownPosition_;
    }
    const double base = seekBase_;
    const uint64_t baseMicroseconds = baseMicroseconds_;
    if (held_) {
        return duration_ > 0 ? std::min(base, duration_) : base;
    }
    // The needed values are copied by now, so the stream is asked for its clock without holding
    // the mutex.
    lock.unlock();
    PulsePlaybackStream* output = output_.load();
    if (output == nullptr) {
        return base;
    }
    const uint64_t played = output->playedMicroseconds();
    const double position =
        base + (played > baseMicroseconds ? double(played - baseMicroseconds) / 1e6 : 0.0);
    return duration_ > 0 ? std::min(position, duration_) : position;
}

// A queued call runs later on this object's thread, whichever thread posts it, and Qt drops it if
// the object is destroyed first.
void PulseNotePlaybackEngine::post(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

// Takes no lock, so fill() can call it without ever waiting for the worker.
void PulseNotePlaybackEngine::wake() {
    wake_.notify_all();
}

void PulseNotePlaybackEngine::run(std::unique_ptr<NoteAudioDecoder> decoder,
                                  std::unique_ptr<NoteAudioByteSource> source) {
    // Lives until interruptible_ no longer points at it.
    const std::shared_ptr<NoteAudioByteSource> keptSource(std::move(source));
    try {
        if (!decoder) {
            decoder = openStreamed(keptSource);
            if (!decoder) {
                return finishRun();
            }
            const double length = decoder->duration();
            // Gives the source the average rate of the audio: 4,800,000 bytes lasting 300 s make
            // 16,000 bytes per second. Skipped when size or length is unknown, which also avoids
            // dividing by zero.
            if (const std::optional<int64_t> size = decoder->source().size(); size && length > 0) {
                decoder->source().setByteRate(double(*size) / length);
            }
            post([this, length] {
                duration_ = length;
                // An unknown length is announced as NaN, while duration_ keeps the decoder's own
                // value; it is set first so that slots already see it.
                Q_EMIT ready(length > 0 ? length : std::nan(""));
            });
        }
        prepareOutput(*decoder);
        serve(*decoder);
    } catch (const NotePlaybackInterrupted&) {
        // Torn down while reading: nobody is waiting for news.
    } catch (const NotePlaybackFailure& error) {
        const NotePlaybackError reported = failure(error.error().domain, error.error().code);
        post([this, reported] {
            failed_ = true;
            playing_ = false;
            Q_EMIT failed(reported);
        });
    }
    finishRun();
}

void PulseNotePlaybackEngine::finishRun() {
    const std::lock_guard lock(mutex_);
    // Cleared under the lock while run() still holds the source, so seek() and the destructor find
    // either a live source or null.
    interruptible_ = nullptr;
}

std::unique_ptr<NoteAudioDecoder>
PulseNotePlaybackEngine::openStreamed(const std::shared_ptr<NoteAudioByteSource>& shared) {
    // The source outlives a seek that cuts its reads short, so an early seek costs a second try,
    // not the stream.
    while (true) {
        try {
            return NoteAudioDecoder::open(std::make_unique<SharedByteSource>(shared));
        } catch (const NotePlaybackInterrupted&) {
            const std::lock_guard lock(mutex_);
            // A seek and a teardown raise the same exception; only this flag tells whether to try
            // again or give up.
            if (stopping_) {
                return nullptr;
            }
        }
    }
}

void PulseNotePlaybackEngine::prepareOutput(const NoteAudioDecoder& decoder) {
    int error = 0;
    connection_ = PulseConnection::connect(QStringLiteral("Corvel"), &error);
    if (!connection_) {
        throw NotePlaybackFailure(QStringLiteral("pulse"), error, PulseConnection::errorText(error));
    }
    // Counted in samples, not frames: 48,000 Hz stereo for two seconds needs 192,000. The ring has
    // to exist before the stream starts, because fill() reads from it.
    ring_ = std::make_unique<PlaybackRing>(static_cast<size_t>(decoder.sampleRate()) *
                                           static_cast<size_t>(decoder.channels()) * kRingSeconds);
    stream_ = std::make_unique<PulsePlaybackStream>(
        *connection_, static_cast<uint32_t>(decoder.sampleRate()), static_cast<uint8_t>(decoder.channels()),
        [this](std::span<std::byte> out) { return fill(out); },
        [this](int code) {
            const NotePlaybackError reported = failure(QStringLiteral("pulse"), code);
            post([this, reported] {
                failed_ = true;
                playing_ = false;
                Q_EMIT failed(reported);
            });
        });
    if (const int code = stream_->start(); code != 0) {
        throw NotePlaybackFailure(QStringLiteral("pulse"), code, PulseConnection::errorText(code));
    }
    // Published only after a successful start; until then currentTime() finds null and answers
    // with the base alone.
    output_ = stream_.get();
}

// Each pass does one thing, in this order of priority: seek, pause or resume, drain, refill, wait.
// The lock is released around decoder and stream calls, and each step then returns to the top,
// since any wish may have changed in the meantime.
void PulseNotePlaybackEngine::serve(NoteAudioDecoder& decoder) {
    const int rate = decoder.sampleRate();
    std::vector<int16_t> pending;
    size_t pendingAt = 0;
    bool corked = true;
    bool decodedToEnd = false;
    bool drainIssued = false;

    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (seekRequest_) {
            // Taking the request out of the field lets a seek that arrives while the lock is free
            // leave a new one for the next pass.
            const double target = *std::exchange(seekRequest_, std::nullopt);
            const uint64_t generation = generation_;
            lock.unlock();
            stream_->flush();
            ring_->clear();
            pending.clear();
            pendingAt = 0;
            try {
                // Seconds become a frame number: 2.5 s at 48,000 Hz is frame 120,000. Stream, ring
                // and pending block were emptied first, so no old audio follows the jump.
                decoder.seek(std::llround(target * rate));
            } catch (const NotePlaybackInterrupted&) {
                lock.lock();
                continue; // a later seek or teardown cut this one short; both are handled above
            }
            endOfAudio_ = false;
            decodedToEnd = false;
            drainIssued = false;
            const uint64_t base = stream_->playedMicroseconds();
            lock.lock();
            // If another seek came in meanwhile, its target must stay on show, so the base is left
            // alone and the next pass handles it.
            if (generation == generation_) {
                seekBase_ = target;
                baseMicroseconds_ = base;
                shownPosition_.reset();
            }
            continue;
        }
        // Equal values mean wish and stream disagree: wanting to play while corked uncorks, and
        // not wanting to while uncorked corks.
        if (wantPlaying_ == corked) {
            corked = !wantPlaying_;
            lock.unlock();
            // The server's clock is only trusted while audio flows: a pause keeps the position it
            // reached, and playing on counts from there.
            if (corked) {
                stream_->setCorked(true);
                uncorked_ = false;
                const uint64_t played = stream_->playedMicroseconds();
                lock.lock();
                // Adds what played since the last mark to the base: 10 s with a mark of 4,000,000
                // µs and 6,500,000 µs played becomes 12.5 s. Not done during a pending seek, whose
                // target replaces the base anyway.
                if (!shownPosition_ && !held_) {
                    seekBase_ += played > baseMicroseconds_ ? double(played - baseMicroseconds_) / 1e6 : 0.0;
                }
                held_ = true;
            } else {
                stream_->setCorked(false);
                uncorked_ = true;
                const uint64_t played = stream_->playedMicroseconds();
                lock.lock();
                baseMicroseconds_ = played;
                held_ = false;
            }
            continue;
        }
        const bool allHandedOver = decodedToEnd && pendingAt == pending.size();
        // Drain is requested once, and only after the last decoded sample has left the ring;
        // asking earlier could end playback with audio still waiting there.
        if (allHandedOver && !drainIssued && ring_->available() == 0) {
            drainIssued = true;
            const uint64_t generation = generation_;
            lock.unlock();
            stream_->drain([this, generation] {
                post([this, generation] {
                    {
                        const std::lock_guard guard(mutex_);
                        // A seek or a replay since the request makes this ending outdated, so it
                        // must not mark the new position as finished.
                        if (generation != generation_) {
                            return;
                        }
                        finished_ = true;
                        wantPlaying_ = false;
                    }
                    wake();
                    playing_ = false;
                    // Emitted after the guard is gone, so a slot can call play() or seek(), which
                    // lock the same mutex.
                    Q_EMIT finished(duration_);
                });
            });
            lock.lock();
            continue;
        }
        const bool hasPending = pendingAt < pending.size();
        const size_t space = ring_->space();
        // Leftover samples go in as soon as there is any room, but a new block is decoded only
        // when 8192 samples are free, which avoids decoding for tiny gaps.
        if (!allHandedOver && (hasPending ? space > 0 : space >= kRefillSamples)) {
            const uint64_t generation = generation_;
            lock.unlock();
            if (!hasPending) {
                pending.clear();
                pendingAt = 0;
                try {
                    decodedToEnd = !decoder.decode(pending);
                } catch (const NotePlaybackInterrupted&) {
                    lock.lock();
                    continue; // a seek or teardown cut the read short; both are handled above
                }
            }
            lock.lock();
            // The block was decoded for a position that has since been left; the pending seek
            // clears it on the next pass.
            if (generation != generation_) {
                continue;
            }
            // The ring may take only part: of 10,000 samples with 8192 free, 1808 stay pending for
            // a later pass.
            pendingAt += ring_->write(std::span<const int16_t>(pending).subspan(pendingAt));
            if (decodedToEnd && pendingAt == pending.size()) {
                endOfAudio_ = true;
            }
            // The flag is cleared only when samples are really there, and exchange makes sure each
            // reported gap gets one recovery message.
            const bool recovered = ring_->available() > 0 && starved_.exchange(false);
            lock.unlock();
            if (recovered) {
                post([this] {
                    Q_EMIT bufferEmptyChanged(false);
                    Q_EMIT likelyToKeepUpChanged(true);
                });
            }
            stream_->refill();
            lock.lock();
            continue;
        }
        wake_.wait_for(lock, kIdleWait);
    }
}

// Called by the stream for more audio, and works without mutex_. Sizes convert between bytes and
// 16-bit samples: a request for 4096 bytes reads up to 2048 samples, and the return value is in
// bytes again.
size_t PulseNotePlaybackEngine::fill(std::span<std::byte> out) {
    const std::span<int16_t> samples(reinterpret_cast<int16_t*>(out.data()), out.size() / sizeof(int16_t));
    const size_t got = ring_->read(samples);
    // Only a completely empty read counts as a gap, and not while paused or after the last sample.
    // The exchange reports it once, however many empty reads follow.
    if (got == 0 && uncorked_ && !endOfAudio_ && !starved_.exchange(true)) {
        post([this] { Q_EMIT bufferEmptyChanged(true); });
    }
    if (got < samples.size()) {
        wake();
    }
    return got * sizeof(int16_t);
}

} // namespace corvel
