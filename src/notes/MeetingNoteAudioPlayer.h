#pragma once

#include "notes/NotePlaybackEngine.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace corvel {

class AsyncClock;
class UserDefaults;

// Plays a note's recording for the note views: a local file, or the note's audio streamed from the
// service. Publishes what the transport bar shows (availability, preparing, buffering, playing,
// position, length, error text) and offers load, play, pause, seek and toggle. Main thread; each
// view that owns one keeps it for its own lifetime. Engine reports arrive through queued signals
// with this player as context, so none reaches a destroyed player.
class MeetingNoteAudioPlayer : public QObject {
    Q_OBJECT
public:
    // `defaults` and `clock` are not owned and outlive the player. `localEngines` makes the engine
    // of each loaded file.
    MeetingNoteAudioPlayer(const UserDefaults& defaults, const AsyncClock& clock,
                           NotePlaybackEngine::Factory localEngines, QObject* parent = nullptr);
    ~MeetingNoteAudioPlayer() override;

    bool isAudioAvailable() const { return isAudioAvailable_; }
    bool isPreparing() const { return isPreparing_; }
    bool isBuffering() const { return isBuffering_; }
    bool isPlaying() const { return isPlaying_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    void markPreparing();
    // A local file, or with no path just clears the player. The same path again does nothing.
    void load(const std::optional<QString>& path);
    // The note's streamed audio through an engine of `streamEngines` (bound to the app's audio
    // loader). The same note again does nothing.
    void loadStream(const QString& noteID, std::optional<double> knownDuration,
                    const NotePlaybackEngine::Factory& streamEngines);
    void togglePlayback();
    void play(double from);
    void seek(double to);
    void pause();

    // "corvel-audio://" + the id percent-encoded except letters, marks, digits and "-._~"; nothing
    // when the id is not valid text.
    static std::optional<QString> assetURL(const QString& noteID);

Q_SIGNALS:
    void isAudioAvailableChanged();
    void isPreparingChanged();
    void isBufferingChanged();
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void errorMessageChanged();

private:
    enum class Mode { None, Local, Stream };

    // Stops and drops whatever is loaded and publishes the empty position, length and error.
    void dropAudio(const std::optional<QString>& url, double duration);
    void tearDownStreaming();
    void dropLocal();
    void startPlayback();
    void startProgressTimer();
    void startStream();
    void openStreamEngine();
    // A failed stream is loaded again and plays from `from` once ready.
    void reloadFailedStream(double from);
    void onStreamReady(double duration);
    void onStreamFailed(const std::optional<NotePlaybackError>& error);
    void onFinished(double duration);
    void onLocalFailed(const std::optional<NotePlaybackError>& error);
    QString text(const char* key) const;

    void setAudioAvailable(bool value);
    void setPreparing(bool value);
    void setBuffering(bool value);
    void setPlaying(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);
    void setErrorMessage(std::optional<QString> value);

    const UserDefaults* defaults_;
    const AsyncClock* clock_;
    NotePlaybackEngine::Factory localEngines_;
    Mode mode_ = Mode::None;
    std::unique_ptr<NotePlaybackEngine> engine_;
    QTimer progressTimer_;
    QTimer streamTimer_;
    std::optional<QString> currentURL_;
    std::optional<std::chrono::nanoseconds> streamPreparationStartedAt_;
    std::optional<QString> streamingNoteID_;
    NotePlaybackEngine::Factory streamEngines_;
    bool streamFailed_ = false;
    std::optional<double> playWhenReady_;

    bool isAudioAvailable_ = false;
    bool isPreparing_ = false;
    bool isBuffering_ = false;
    bool isPlaying_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    std::optional<QString> errorMessage_;
};

} // namespace corvel
