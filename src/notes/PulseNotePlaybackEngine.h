#pragma once

#include "notes/NoteAudioByteSource.h"
#include "notes/NotePlaybackEngine.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace corvel {

class NoteAudioDecoder;
class PlaybackRing;
class PulseConnection;
class PulsePlaybackStream;
class UserDefaults;

// The note audio engine of the app: decodes on a worker thread of its own into a ring of about two
// seconds, which the sound server's write callback only copies from, and plays through a PulseAudio
// playback stream. Pausing corks the stream, a seek flushes it and refills it from the exact frame,
// the end drains it. Every call here returns at once; the worker's news reaches this object through
// calls posted to its thread, which Qt drops once it is gone.
class PulseNotePlaybackEngine final : public NotePlaybackEngine {
    Q_OBJECT
public:
    // The bytes of a note's streamed audio.
    using StreamSources = std::function<std::unique_ptr<NoteAudioByteSource>(const QString& noteID)>;

    // `defaults` (for the language of error texts) is not owned and outlives the engine.
    explicit PulseNotePlaybackEngine(const UserDefaults& defaults, StreamSources streams = {},
                                     QObject* parent = nullptr);
    ~PulseNotePlaybackEngine() override;

    // Reads the file's header (a few KiB) here, so the length is known at once.
    std::optional<NotePlaybackError> openFile(const QString& path) override;
    void openStream(const QString& noteID) override;
    bool play() override;
    void pause() override;
    void seek(double seconds) override;
    bool isPlaying() const override { return playing_; }
    double currentTime() const override;
    double duration() const override { return duration_; }

private:
    void start(std::unique_ptr<NoteAudioDecoder> decoder, std::unique_ptr<NoteAudioByteSource> source);
    void run(std::unique_ptr<NoteAudioDecoder> decoder, std::unique_ptr<NoteAudioByteSource> source);
    // Null when torn down before the stream opened.
    std::unique_ptr<NoteAudioDecoder> openStreamed(const std::shared_ptr<NoteAudioByteSource>& shared);
    void finishRun();
    void prepareOutput(const NoteAudioDecoder& decoder);
    void serve(NoteAudioDecoder& decoder);
    // On the sound server's thread.
    size_t fill(std::span<std::byte> out);
    void post(std::function<void()> call);
    void wake();
    NotePlaybackError failure(const QString& domain, qint64 code) const;

    const UserDefaults* defaults_;
    StreamSources streams_;

    // Main thread only.
    bool playing_ = false;
    double duration_ = 0;
    bool failed_ = false;

    // Shared with the worker, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool wantPlaying_ = false;
    std::optional<double> seekRequest_;
    // What currentTime() shows until the worker has moved there.
    std::optional<double> shownPosition_;
    uint64_t generation_ = 0;
    double seekBase_ = 0;
    uint64_t baseMicroseconds_ = 0;
    bool finished_ = false;
    // Corked: the position is seekBase_ whatever the server's clock says meanwhile.
    bool held_ = true;

    // Set by the sound server's thread.
    std::atomic<bool> endOfAudio_ = false;
    std::atomic<bool> starved_ = false;
    // Only an uncorked stream that runs dry is waiting for audio.
    std::atomic<bool> uncorked_ = false;

    NoteAudioByteSource* interruptible_ = nullptr;
    std::unique_ptr<PulseConnection> connection_;
    std::unique_ptr<PlaybackRing> ring_;
    std::unique_ptr<PulsePlaybackStream> stream_;
    std::atomic<PulsePlaybackStream*> output_ = nullptr;
    std::thread worker_;
};

} // namespace corvel
