/*
 * Offers blocking reads on top of a loader that answers asynchronously on the main thread. A read
 * is served from a buffered window; when the wanted offset lies outside it, issue() replaces the
 * current request and the reader sleeps until something changes. The loader's answers come in
 * through SourceRequest, which writes them into the shared State under its mutex and wakes the
 * reader. Posted calls hold State strongly and requests hold it weakly, so answers may arrive
 * after the source is gone.
 */
#include "notes/StreamedAudioByteSource.h"

#include "notes/AudioLoadingRequest.h"
#include "notes/CorvelAudioResourceLoader.h"
#include "notes/NotePlaybackFailure.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace corvel {

namespace {

// What a media player asks first: enough to learn the content information.
constexpr qint64 kProbeLength = 2;
constexpr double kAheadSeconds = 60;
constexpr double kDefaultByteRate = CorvelAudioResourceLoader::kAudioByteRate;
// Floor for the window asked for; it takes effect at byte rates below about 1092 per second.
constexpr qint64 kLeastWindow = 65536;
// Bytes kept behind the read position, for the short backward reads of a demuxer.
constexpr qint64 kKeptBehind = 262144;
// Waits are cut into slices, and the loops around them test every condition again after each one,
// so a timeout or a spurious wakeup does no harm.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

class SourceRequest;

} // namespace

struct StreamedAudioByteSource::State {
    // Main thread only.
    QPointer<CorvelAudioResourceLoader> loader;
    // Written by the constructor alone, before any request exists, which is why issue() can read
    // it from the reading thread.
    QString url;

    // Guards every field below it.
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<SourceRequest> current;
    QByteArray buffer;
    // The buffer covers the bytes from bufferStart up to bufferStart plus its size; requestEnd is
    // the exclusive end of what was asked for.
    int64_t bufferStart = 0;
    int64_t requestEnd = 0;
    bool done = false;
    std::optional<NotePlaybackError> error;
    std::optional<AudioContentInformation> information;
    // Never set back, so every later read throws.
    bool interrupted = false;
    // A counter and not a flag: a read compares it with the value it saw at its start, so a cancel
    // ends the reads then running, and later ones proceed with nothing to reset.
    uint64_t cancelEpoch = 0;
    double byteRate = kDefaultByteRate;
};

namespace {

// Queued even when the caller is already on the main thread, so the call never runs inside the
// caller's lock; the loader's answers take that same mutex in update().
void postToMainThread(std::function<void()> call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// One loading request of this source; answers that arrive after it stopped being the current one
// are dropped.
class SourceRequest final : public AudioLoadingRequest {
public:
    SourceRequest(std::weak_ptr<StreamedAudioByteSource::State> state, QString url, qint64 offset,
                  qint64 length, bool wantsInformation)
        : state_(std::move(state))
        , url_(std::move(url))
        , offset_(offset)
        , length_(length)
        , wantsInformation_(wantsInformation) {}

    QString url() const override { return url_; }
    bool hasDataRequest() const override { return true; }
    qint64 requestedOffset() const override { return offset_; }
    qint64 requestedLength() const override { return length_; }
    bool requestsAllDataToEndOfResource() const override { return false; }
    bool hasContentInformationRequest() const override { return wantsInformation_; }
    bool wantsInformation() const { return wantsInformation_; }

    void setContentInformation(const AudioContentInformation& information) override {
        update([&information](StreamedAudioByteSource::State& state) { state.information = information; });
    }
    void respond(const QByteArray& data) override {
        update([&data](StreamedAudioByteSource::State& state) { state.buffer += data; });
    }
    void finishLoading() override {
        update([](StreamedAudioByteSource::State& state) { state.done = true; });
    }
    void fail(const NotePlaybackError& error) override {
        update([&error](StreamedAudioByteSource::State& state) { state.error = error; });
    }

private:
    template <typename Change>
    void update(Change change) {
        const std::shared_ptr<StreamedAudioByteSource::State> state = state_.lock();
        if (!state) {
            return;
        }
        {
            const std::lock_guard lock(state->mutex);
            // Compared under the lock, so a replaced request cannot add its bytes to the buffer of
            // its successor.
            if (state->current.get() != this) {
                return;
            }
            change(*state);
        }
        state->changed.notify_all();
    }

    std::weak_ptr<StreamedAudioByteSource::State> state_;
    QString url_;
    qint64 offset_;
    qint64 length_;
    bool wantsInformation_;
};

// Under the state's lock: the current request is given up.
void cancelCurrent(const std::shared_ptr<StreamedAudioByteSource::State>& state) {
    // Cleared before the loader hears of it: from here on update() drops whatever the request
    // still delivers. A request that is done or failed needs no cancel call.
    std::shared_ptr<SourceRequest> request = std::exchange(state->current, nullptr);
    if (!request || state->done || state->error) {
        return;
    }
    postToMainThread([state, request] {
        if (state->loader) {
            state->loader->didCancel(*request);
        }
    });
}

// Under the state's lock.
void issue(const std::shared_ptr<StreamedAudioByteSource::State>& state, int64_t offset, int64_t length,
           bool wantsInformation) {
    // The cancel is posted before the new request, so the loader sees them in that order.
    cancelCurrent(state);
    auto request = std::make_shared<SourceRequest>(state, state->url, offset, length, wantsInformation);
    state->current = request;
    state->buffer.clear();
    state->bufferStart = offset;
    state->requestEnd = offset + length;
    state->done = false;
    state->error.reset();
    postToMainThread([state, request] {
        // A refusal or a vanished loader becomes an error on the request, which wakes the waiting
        // reader.
        if (!state->loader || !state->loader->shouldWaitForLoading(request)) {
            request->fail(NotePlaybackError{QStringLiteral("api"), 0,
                                            QStringLiteral("The audio loader refused the note.")});
        }
    });
}

} // namespace

StreamedAudioByteSource::StreamedAudioByteSource(CorvelAudioResourceLoader& loader, const QString& noteID)
    : state_(std::make_shared<State>()) {
    state_->loader = &loader;
    state_->url = CorvelAudioResourceLoader::assetURL(noteID).value_or(QString());
}

// The posted cancel keeps State and the request alive until the main thread has run it.
StreamedAudioByteSource::~StreamedAudioByteSource() {
    const std::lock_guard lock(state_->mutex);
    cancelCurrent(state_);
}

void StreamedAudioByteSource::interrupt() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->interrupted = true;
        cancelCurrent(state_);
    }
    state_->changed.notify_all();
}

// Unlike interrupt(), this leaves the source usable: the next read finds no current request and
// issues a new one, which also clears an earlier error.
void StreamedAudioByteSource::cancelOutstanding() {
    {
        const std::lock_guard lock(state_->mutex);
        ++state_->cancelEpoch;
        cancelCurrent(state_);
    }
    state_->changed.notify_all();
}

void StreamedAudioByteSource::setByteRate(double bytesPerSecond) {
    const std::lock_guard lock(state_->mutex);
    if (bytesPerSecond > 0) {
        state_->byteRate = bytesPerSecond;
    }
}

namespace {

void throwIfStopped(const StreamedAudioByteSource::State& state, uint64_t epoch) {
    if (state.interrupted || state.cancelEpoch != epoch) {
        throw NotePlaybackInterrupted();
    }
}

[[noreturn]] void throwFailure(const NotePlaybackError& error) {
    throw NotePlaybackFailure(error.domain, error.code, error.localizedDescription);
}

// Under the state's lock: the content information, asked for once.
const AudioContentInformation& information(const std::shared_ptr<StreamedAudioByteSource::State>& state,
                                           std::unique_lock<std::mutex>& lock, uint64_t epoch) {
    while (!state->information) {
        throwIfStopped(*state, epoch);
        // Waits only on a request that asked for the information; with any other, or none, the
        // probe is issued first.
        if (state->current && state->current->wantsInformation()) {
            if (state->error) {
                throwFailure(*state->error);
            }
            if (state->done) {
                throwFailure(NotePlaybackError{QStringLiteral("api"), 0,
                                               QStringLiteral("The service told nothing about the audio.")});
            }
            state->changed.wait_for(lock, kWaitSlice);
            continue;
        }
        issue(state, 0, kProbeLength, true);
    }
    return *state->information;
}

} // namespace

// Blocks until the length is known; after that it returns at once.
std::optional<int64_t> StreamedAudioByteSource::size() {
    std::unique_lock lock(state_->mutex);
    return information(state_, lock, state_->cancelEpoch).contentLength;
}

// Returns what is buffered, which may be less than asked, and 0 at the end of the audio or for an
// empty span.
size_t StreamedAudioByteSource::read(int64_t offset, std::span<std::byte> out) {
    std::unique_lock lock(state_->mutex);
    // Taken before the first wait, so a cancel during the information request ends this read too.
    const uint64_t epoch = state_->cancelEpoch;
    const int64_t total = information(state_, lock, epoch).contentLength;
    if (offset >= total || out.empty()) {
        return 0;
    }
    while (true) {
        throwIfStopped(*state_, epoch);
        if (state_->current) {
            const int64_t haveEnd = state_->bufferStart + state_->buffer.size();
            if (offset >= state_->bufferStart && offset < haveEnd) {
                const auto n = static_cast<size_t>(
                    std::min<int64_t>(static_cast<int64_t>(out.size()), haveEnd - offset));
                std::memcpy(out.data(), state_->buffer.constData() + (offset - state_->bufferStart), n);
                // Reading 4096 bytes at 300000 from a buffer starting at 0 gives 304096 - 262144 =
                // 41952 bytes to drop, and bufferStart moves by the same amount to stay true.
                const int64_t behind = offset + static_cast<int64_t>(n) - state_->bufferStart - kKeptBehind;
                if (behind > 0) {
                    state_->buffer.remove(0, behind);
                    state_->bufferStart += behind;
                }
                return n;
            }
            // Comes after the buffer lookup, so bytes that arrived before a failure are still
            // served.
            if (state_->error) {
                throwFailure(*state_->error);
            }
            // Inside the requested range but not here yet, so waiting is enough; a jump backwards
            // or past requestEnd needs a new request.
            const bool ahead = offset >= haveEnd && offset < state_->requestEnd;
            if (!state_->done && ahead) {
                state_->changed.wait_for(lock, kWaitSlice);
                continue;
            }
            // Only a request that delivered nothing ends the audio here; without this test it
            // would be issued again forever. One from 1000 that finished after 500 bytes is
            // continued by a new request at 1500.
            if (state_->done && offset == haveEnd && offset == state_->current->requestedOffset()) {
                return 0; // the service had nothing from here on
            }
        }
        // At 16000 bytes per second this is 960000 bytes; at 1000 the 60000 is raised to 65536.
        const auto ahead =
            static_cast<int64_t>(std::max<double>(kLeastWindow, state_->byteRate * kAheadSeconds));
        issue(state_, offset, std::min(total - offset, ahead), false);
    }
}

} // namespace corvel
