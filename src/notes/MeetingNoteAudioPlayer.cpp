/*
 * Drives one playback engine at a time and mirrors its state into published values. mode_ tells
 * whether engine_ plays a local file or a stream, and the public calls branch on it before
 * touching the engine. Loading first drops the previous audio; a local file is then usable at
 * once, while a stream becomes available only when its engine reports ready. Two timers copy the
 * engine's position between reports. A failed stream keeps its note and factory, so a later play
 * or toggle can open it again and resume.
 */
#include "notes/MeetingNoteAudioPlayer.h"

#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "notes/NoteFiles.h"

#include <cmath>
#include <utility>

namespace corvel {

namespace {

constexpr int kTickMilliseconds = 200;
constexpr double kRestartMargin = 0.1;

// Holds a position between 0 and the length: 12 of 10 gives 10, and -3 gives 0. A length of 0 or
// less makes every finite position 0.
double clamped(double position, double length) {
    const double floor = position <= 0 ? 0 : position;
    return std::min(floor, std::max(0.0, length));
}

} // namespace

MeetingNoteAudioPlayer::MeetingNoteAudioPlayer(const UserDefaults& defaults, const AsyncClock& clock,
                                               NotePlaybackEngine::Factory localEngines, QObject* parent)
    : QObject(parent)
    , defaults_(&defaults)
    , clock_(&clock)
    , localEngines_(std::move(localEngines)) {
    progressTimer_.setInterval(kTickMilliseconds);
    streamTimer_.setInterval(kTickMilliseconds);
    connect(&progressTimer_, &QTimer::timeout, this,
            [this] { setCurrentTime(mode_ == Mode::Local && engine_ ? engine_->currentTime() : 0); });
    // This timer runs for as long as a stream is open, so the isPlaying_ check keeps a paused or
    // finished position from being overwritten.
    connect(&streamTimer_, &QTimer::timeout, this, [this] {
        if (isPlaying_ && engine_)
            setCurrentTime(engine_->currentTime());
    });
}

MeetingNoteAudioPlayer::~MeetingNoteAudioPlayer() {
    progressTimer_.stop();
    streamTimer_.stop();
}

std::optional<QString> MeetingNoteAudioPlayer::assetURL(const QString& noteID) {
    QString encoded;
    const QStringView kept(u"-._~");
    for (qsizetype i = 0; i < noteID.size(); ++i) {
        const QChar c = noteID[i];
        // A character outside the 16-bit range takes two units, and its UTF-8 form needs both, so
        // the pair is classified and encoded as one. A lone half has no valid encoding and rejects
        // the id.
        if (c.isSurrogate()) {
            if (!c.isHighSurrogate() || i + 1 >= noteID.size() || !noteID[i + 1].isLowSurrogate())
                return std::nullopt; // not valid text
            const char32_t code = QChar::surrogateToUcs4(c, noteID[i + 1]);
            const QString pair = noteID.mid(i, 2);
            const auto category = QChar::category(code);
            const bool alphanumeric = QChar::isLetterOrNumber(code) || category == QChar::Mark_NonSpacing ||
                                      category == QChar::Mark_SpacingCombining ||
                                      category == QChar::Mark_Enclosing;
            encoded += alphanumeric ? pair : QString::fromLatin1(pair.toUtf8().toPercentEncoding());
            // Steps over the low half, which was handled with the high one.
            ++i;
            continue;
        }
        const bool alphanumeric = c.isLetterOrNumber() || c.isMark() || kept.contains(c);
        // Encoding goes through UTF-8 bytes: a space becomes "%20", while an accented letter
        // counts as a letter and stays as it is.
        encoded += alphanumeric ? QString(c) : QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
    }
    return QStringLiteral("corvel-audio://") + encoded;
}

QString MeetingNoteAudioPlayer::text(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
}

// These setters store the value before signalling, so a slot that reads the player back sees the
// new one. They signal even when the value has not changed.
void MeetingNoteAudioPlayer::setAudioAvailable(bool value) {
    isAudioAvailable_ = value;
    Q_EMIT isAudioAvailableChanged();
}
void MeetingNoteAudioPlayer::setPreparing(bool value) {
    isPreparing_ = value;
    Q_EMIT isPreparingChanged();
}
void MeetingNoteAudioPlayer::setBuffering(bool value) {
    isBuffering_ = value;
    Q_EMIT isBufferingChanged();
}
void MeetingNoteAudioPlayer::setPlaying(bool value) {
    isPlaying_ = value;
    Q_EMIT isPlayingChanged();
}
void MeetingNoteAudioPlayer::setCurrentTime(double value) {
    currentTime_ = value;
    Q_EMIT currentTimeChanged();
}
void MeetingNoteAudioPlayer::setDuration(double value) {
    duration_ = value;
    Q_EMIT durationChanged();
}
void MeetingNoteAudioPlayer::setErrorMessage(std::optional<QString> value) {
    errorMessage_ = std::move(value);
    Q_EMIT errorMessageChanged();
}

void MeetingNoteAudioPlayer::markPreparing() {
    // Clearing the current URL as well means that the next load() or loadStream() is not skipped
    // as a repeat.
    dropAudio(std::nullopt, 0);
    setPreparing(true);
    setBuffering(false);
}

// The order matters: pause() needs the engine that the next two calls destroy, and it publishes
// that engine's position, so the zero position has to come after it.
void MeetingNoteAudioPlayer::dropAudio(const std::optional<QString>& url, double duration) {
    pause();
    dropLocal();
    tearDownStreaming();
    currentURL_ = url;
    setCurrentTime(0);
    setDuration(duration);
    setErrorMessage(std::nullopt);
    setAudioAvailable(false);
}

void MeetingNoteAudioPlayer::pause() {
    if (mode_ == Mode::Stream) {
        engine_->pause();
        setPlaying(false);
        const double now = engine_->currentTime();
        // A position that is not a finite number is not published; the last good one stays.
        if (std::isfinite(now))
            setCurrentTime(now);
        return;
    }
    if (mode_ == Mode::Local)
        engine_->pause();
    setPlaying(false);
    progressTimer_.stop();
    setCurrentTime(mode_ == Mode::Local ? engine_->currentTime() : 0);
}

void MeetingNoteAudioPlayer::dropLocal() {
    if (mode_ == Mode::Local) {
        engine_.reset();
        // Reset together with the engine, because other methods test mode_ before they use
        // engine_.
        mode_ = Mode::None;
    }
}

void MeetingNoteAudioPlayer::tearDownStreaming() {
    streamTimer_.stop();
    setBuffering(false);
    if (mode_ == Mode::Stream) {
        engine_->pause();
        engine_.reset();
        mode_ = Mode::None;
    }
    // These are cleared in every mode, so no start request or failure mark carries over to the
    // next audio.
    streamPreparationStartedAt_.reset();
    streamingNoteID_.reset();
    streamFailed_ = false;
    playWhenReady_.reset();
}

void MeetingNoteAudioPlayer::load(const std::optional<QString>& path) {
    if (path == currentURL_)
        return;
    setPreparing(false);
    setBuffering(false);
    // Records the path before the file is checked, so a path that fails to open also counts as the
    // current one.
    dropAudio(path, 0);
    if (!path)
        return;
    if (!NoteFiles::exists(*path)) {
        setErrorMessage(text("meeting_notes_audio_missing"));
        return;
    }
    std::unique_ptr<NotePlaybackEngine> engine = localEngines_();
    // The engine stays in a local variable until the file opens. On an error it is destroyed on
    // return, and the player remains in Mode::None.
    if (const std::optional<NotePlaybackError> error = engine->openFile(*path)) {
        setErrorMessage(error->localizedDescription);
        return;
    }
    connect(engine.get(), &NotePlaybackEngine::finished, this, &MeetingNoteAudioPlayer::onFinished,
            Qt::QueuedConnection);
    connect(engine.get(), &NotePlaybackEngine::failed, this, &MeetingNoteAudioPlayer::onLocalFailed,
            Qt::QueuedConnection);
    engine_ = std::move(engine);
    mode_ = Mode::Local;
    setDuration(engine_->duration());
    setCurrentTime(engine_->currentTime());
    setAudioAvailable(true);
}

void MeetingNoteAudioPlayer::loadStream(const QString& noteID, std::optional<double> knownDuration,
                                        const NotePlaybackEngine::Factory& streamEngines) {
    // An id that cannot be encoded only sets the error text; audio already loaded stays in place.
    const std::optional<QString> url = assetURL(noteID);
    if (!url) {
        setErrorMessage(text("meeting_notes_audio_missing"));
        return;
    }
    if (url == currentURL_)
        return;
    // The known length lets the view show a duration before the engine reports its own.
    dropAudio(url, knownDuration.value_or(0));
    streamPreparationStartedAt_ = clock_->uptime();
    streamingNoteID_ = noteID;
    setPreparing(true);

    // Kept because reloadFailedStream() needs a fresh engine from the same factory.
    streamEngines_ = streamEngines;
    openStreamEngine();
}

// Used for the first open and for a reload. It expects streamingNoteID_ and streamEngines_ to be
// set, and it connects the signals before openStream() so that no early report is missed.
void MeetingNoteAudioPlayer::openStreamEngine() {
    engine_ = streamEngines_();
    mode_ = Mode::Stream;
    streamFailed_ = false;
    NotePlaybackEngine* engine = engine_.get();
    connect(engine, &NotePlaybackEngine::ready, this, &MeetingNoteAudioPlayer::onStreamReady,
            Qt::QueuedConnection);
    connect(engine, &NotePlaybackEngine::failed, this, &MeetingNoteAudioPlayer::onStreamFailed,
            Qt::QueuedConnection);
    connect(
        engine, &NotePlaybackEngine::bufferEmptyChanged, this, [this](bool empty) { setBuffering(empty); },
        Qt::QueuedConnection);
    connect(
        engine, &NotePlaybackEngine::likelyToKeepUpChanged, this,
        [this](bool likely) {
            if (likely)
                setBuffering(false);
        },
        Qt::QueuedConnection);
    connect(engine, &NotePlaybackEngine::finished, this, &MeetingNoteAudioPlayer::onFinished,
            Qt::QueuedConnection);
    streamTimer_.start();
    engine->openStream(*streamingNoteID_);
}

void MeetingNoteAudioPlayer::reloadFailedStream(double from) {
    // Playing over an item that failed would show "playing" with nothing to play: load it again
    // and start once it is ready.
    engine_.reset();
    // Restarting the clock makes the logged startup time cover this attempt alone.
    streamPreparationStartedAt_ = clock_->uptime();
    playWhenReady_ = from;
    setErrorMessage(std::nullopt);
    setPreparing(true);
    openStreamEngine();
}

void MeetingNoteAudioPlayer::onStreamReady(double length) {
    setPreparing(false);
    setAudioAvailable(true);
    // A missing or unusable length keeps the duration known so far. This has to come before the
    // seek below, which limits its position to duration_.
    if (std::isfinite(length) && length > 0)
        setDuration(length);
    const double startup =
        streamPreparationStartedAt_
            ? std::chrono::duration<double>(clock_->uptime() - *streamPreparationStartedAt_).count()
            : 0;
    // Taking the value out clears it, so a second ready report does not start playback again.
    if (const std::optional<double> from = std::exchange(playWhenReady_, std::nullopt)) {
        seek(*from);
        startStream();
    }
    AppLogger::audio().info(QStringLiteral("audio.playback_ready note_id=") +
                            streamingNoteID_.value_or(QString()) + QStringLiteral(" startup=") +
                            QString::number(startup) + QStringLiteral(" seconds"));
}

void MeetingNoteAudioPlayer::onStreamFailed(const std::optional<NotePlaybackError>& error) {
    // The engine and mode_ stay in place; this flag sends the next play or toggle through
    // reloadFailedStream(), from the position it is given.
    streamFailed_ = true;
    playWhenReady_.reset();
    setPlaying(false);
    setPreparing(false);
    setAudioAvailable(false);
    setErrorMessage(error ? error->localizedDescription : text("meeting_notes_audio_playback_failed"));
    AppLogger::audio().error(QStringLiteral("audio.playback_failed note_id=") +
                             streamingNoteID_.value_or(QString()) + QStringLiteral(" domain=") +
                             (error ? error->domain : QStringLiteral("none")) + QStringLiteral(" code=") +
                             QString::number(error ? error->code : 0) + QStringLiteral(" detail=") +
                             (error ? error->localizedDescription : QStringLiteral("none")));
}

void MeetingNoteAudioPlayer::onLocalFailed(const std::optional<NotePlaybackError>& error) {
    // The sound server went away or refused the stream: say so rather than show "playing" over
    // silence.
    if (mode_ != Mode::Local) {
        return;
    }
    setPlaying(false);
    progressTimer_.stop();
    setErrorMessage(error ? error->localizedDescription : text("meeting_notes_audio_playback_failed"));
}

void MeetingNoteAudioPlayer::onFinished(double length) {
    if (mode_ == Mode::Local) {
        setPlaying(false);
        progressTimer_.stop();
        // A local file ends at the length the engine reports, a stream at the published duration,
        // so that the bar shows its full length.
        setCurrentTime(length);
    } else if (mode_ == Mode::Stream) {
        setPlaying(false);
        setCurrentTime(duration_);
    }
}

void MeetingNoteAudioPlayer::startPlayback() {
    // The playing state and the timer follow only a successful start; otherwise the bar shows the
    // error and the position stays put.
    if (engine_->play()) {
        setErrorMessage(std::nullopt);
        setPlaying(true);
        startProgressTimer();
    } else {
        setErrorMessage(text("meeting_notes_audio_playback_failed"));
    }
}

void MeetingNoteAudioPlayer::startProgressTimer() {
    progressTimer_.start();
}

// No timer is started here, since streamTimer_ has been running since the engine was opened.
void MeetingNoteAudioPlayer::startStream() {
    engine_->play();
    setErrorMessage(std::nullopt);
    setPlaying(true);
}

void MeetingNoteAudioPlayer::togglePlayback() {
    if (mode_ == Mode::Stream) {
        if (isPlaying_) {
            pause();
            return;
        }
        if (streamFailed_) {
            reloadFailedStream(currentTime_);
            return;
        }
        // An unknown length of 0 is ruled out first, as otherwise any position would count as the
        // end and each resume would jump back to the start.
        if (duration_ > 0 && currentTime_ >= std::max(0.0, duration_ - kRestartMargin)) {
            engine_->seek(0);
            setCurrentTime(0);
        }
        startStream();
        return;
    }
    if (mode_ != Mode::Local)
        return;
    // Asks the engine itself rather than the published flag; the stream branch above relies on
    // isPlaying_.
    if (engine_->isPlaying()) {
        pause();
        return;
    }
    const double length = engine_->duration();
    if (length > 0 && engine_->currentTime() >= std::max(0.0, length - kRestartMargin)) {
        engine_->seek(0);
        setCurrentTime(0);
    }
    startPlayback();
}

void MeetingNoteAudioPlayer::play(double from) {
    if (mode_ == Mode::Stream) {
        if (streamFailed_) {
            // Limited to the duration known now; onStreamReady() limits it again, through seek(),
            // once the real length is in.
            reloadFailedStream(clamped(from, duration_));
            return;
        }
        seek(from);
        startStream();
        return;
    }
    if (mode_ != Mode::Local)
        return;
    const double position = clamped(from, engine_->duration());
    engine_->seek(position);
    setCurrentTime(position);
    startPlayback();
}

void MeetingNoteAudioPlayer::seek(double to) {
    if (mode_ == Mode::None)
        return;
    const double position = clamped(to, mode_ == Mode::Stream ? duration_ : engine_->duration());
    engine_->seek(position);
    // Published at once, so the bar moves even while paused, when no timer tick would update it.
    setCurrentTime(position);
}

} // namespace corvel
