#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

// Why playback failed: the error family ("pulse", "ffmpeg", "wav", "api"), its code and a text for
// the user.
struct NotePlaybackError {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;

    friend bool operator==(const NotePlaybackError&, const NotePlaybackError&) = default;
};

// What plays one note's audio: a local file, or the note's audio streamed from the service. The note
// audio player drives one engine per loaded audio and reads its state; the engine reports on the
// main thread through its signals. The real engine decodes on its own worker and plays through the
// sound server; tests use a fake.
class NotePlaybackEngine : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<NotePlaybackEngine>()>;

    using QObject::QObject;
    ~NotePlaybackEngine() override = default;

    // Opens a local file at once; the error when it cannot be played. duration() is known after.
    virtual std::optional<NotePlaybackError> openFile(const QString& path) = 0;
    // Starts loading a stream; ready() or failed() follow.
    virtual void openStream(const QString& noteID) = 0;
    // False when playback is refused.
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    virtual bool isPlaying() const = 0;
    virtual double currentTime() const = 0;
    // Seconds; 0 or not finite while unknown.
    virtual double duration() const = 0;

Q_SIGNALS:
    // The stream can play; its duration when known (not finite otherwise).
    void ready(double duration);
    void failed(std::optional<NotePlaybackError> error);
    // Playback waits on an empty buffer (true) or has enough to go on (false).
    void bufferEmptyChanged(bool empty);
    void likelyToKeepUpChanged(bool likely);
    // Played to the end; `duration` of what played.
    void finished(double duration);
};

} // namespace corvel
