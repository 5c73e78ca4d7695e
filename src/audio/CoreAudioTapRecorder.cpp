/*
 * Records what the default output plays, and on request a microphone, into one WAV file. The
 * stream callbacks push raw buffers into the queues of `mix_`, whose tick drives the mixing and
 * writing; control runs in coroutines that hand blocking sound server calls to `worker_` and check
 * on resuming that the recorder still exists. Two counters settle who owns what: `generation_`
 * changes with each start and stop, and a serial per source changes with each restart, so late
 * events and overtaken attempts can be told apart and dropped. A lost server leads to a reconnect
 * loop while the file stays open.
 */
#include "audio/CoreAudioTapRecorder.h"

#include "audio/MicrophoneAttemptObserver.h"
#include "audio/WavFileWriter.h"
#include "foundation/AppLogger.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseRecordStream.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <pulse/def.h>

namespace corvel {

namespace {

// Three tries mean at most two pauses, since the last failure throws at once; the same holds for
// the format and microphone limits below.
constexpr int tapCreationAttempts = 3;
constexpr int formatReadAttempts = 3;
// Adds at most 2 x 0.05 = 0.1 s to the three format reads.
constexpr double formatRetrySeconds = 0.05;
constexpr int microphoneAttempts = 3;
// Adds at most 2 x 0.2 = 0.4 s to the three microphone attempts.
constexpr double microphoneRetrySeconds = 0.2;
// Lets a burst of device changes settle: another event for the same source within this time
// cancels the waiting restart and begins the wait anew.
constexpr double restartDelaySeconds = 0.3;

Logger audioLog() {
    return AppLogger::audio();
}

QString number(double value) {
    return QString::number(value);
}

// Index of a source in the two-element arrays of streams, stream serials, connections, restart
// serials and restart tasks. All of them must use this same mapping.
size_t slot(CapturePipeline::Source source) {
    return source == CapturePipeline::Source::system ? 0 : 1;
}

} // namespace

// The output monitor the system audio comes from, with its own sample spec.
struct CoreAudioTapRecorder::MonitorSource {
    // Kept beside the source because `followServerDefaults` compares sinks, not monitor sources,
    // to see whether the default output has changed.
    QString sinkName;
    PulseSourceInfo source;
};

CoreAudioTapRecorder::CoreAudioTapRecorder(std::shared_ptr<CaptureTapRegistry> taps, const AsyncClock& clock,
                                           MicrophoneAttemptObserver* attemptObserver, QObject* parent)
    : QObject(parent)
    , taps_(std::move(taps))
    , clock_(clock)
    , attemptObserver_(attemptObserver)
    , relay_(std::make_shared<Relay>())
    , mix_(QStringLiteral("CoreAudioTapRecorder"))
    , worker_(QStringLiteral("Corvel.CoreAudioTapRecorder.Pulse")) {
    // Stream, server and mix callbacks hold the shared relay instead of a pointer to the recorder,
    // so a callback that fires late still has a valid object to post to.
    relay_->target = this;
}

CoreAudioTapRecorder::~CoreAudioTapRecorder() {
    // Detached before the rest is torn down, so that events already on their way through the relay
    // find no recorder to call.
    relay_->detach();
    isRecording_ = false;
    endBackgroundTasks();
    if (connection_) {
        connection_->setEventHandler(nullptr);
    }
    // A recording that was never stopped: close the streams now; the file is closed (with final
    // header sizes) when the pipeline goes.
    worker_.post([this] { closeStreams(); });
}

// Gets a tap, finds its monitor, creates the file, starts the mix and then opens the streams, in
// that order because each step uses the one before. A system stream that will not open or a
// microphone that fails does not end the start; other errors are rolled back and rethrown.
QCoro::Task<void> CoreAudioTapRecorder::startRecording(QString filePath, bool includeMicrophone,
                                                       double sampleRate, LevelCallback onLevelUpdate,
                                                       ChunkCallback onAudioChunk, CancellationToken token) {
    // Tested and changed with no await in between, so two overlapping starts cannot both get
    // through. The second returns normally, without an exception, and its callbacks are not used.
    if (phase_ != Phase::idle) {
        audioLog().notice(QStringLiteral("CoreAudioTapRecorder: recording already in progress"));
        co_return;
    }
    phase_ = Phase::starting;
    // Callbacks and tasks of this recording carry this number. An event stamped 4 that arrives
    // when `generation_` is 5 belongs to an earlier recording and is ignored.
    const uint64_t generation = ++generation_;
    const QString fileName = QFileInfo(filePath).fileName();
    audioLog().info(QStringLiteral("CoreAudioTapRecorder: starting recording to ") + fileName);
    const int chunkFrames = CapturePipeline::chunkFrames(sampleRate);
    audioLog().info(QStringLiteral("CoreAudioTapRecorder: sampleRate=") + number(sampleRate) +
                    QStringLiteral("Hz, mixChunkFrames=") + QString::number(chunkFrames));
    recordingStartedAt_ = clock_.uptime();
    writtenFrameCount_ = 0;
    micEngineError_.clear();
    includeMicrophone_ = includeMicrophone;
    // Assumed good until the mix reports a failing write through `handleWriteHealth`.
    writing_ = true;
    systemLive_ = false;
    microphoneLive_ = false;
    reconnecting_ = false;

    // The owner may let the recorder go while the start awaits: every step checks on resuming.
    const QPointer<CoreAudioTapRecorder> alive(this);
    const auto throwIfGone = [&alive] {
        if (!alive) {
            throw CancellationError();
        }
    };
    // Stays empty until the writer exists, so a start that fails earlier, for example for want of
    // a tap, does not delete a file that was already at this path.
    QString createdFile;
    std::exception_ptr failure;
    try {
        // Written as a negation so that NaN is refused too: `NaN > 0.0` is false. Infinity passes
        // that test and is caught by `isfinite`. The throw sits inside the `try` so that the
        // rollback puts the phase back to idle.
        if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || chunkFrames <= 0) {
            throw std::invalid_argument("CoreAudioTapRecorder: sample rate must be positive and finite");
        }
        // Tap and monitor come before the file, so a machine without a usable output monitor fails
        // with no file created.
        co_await obtainTap(token);
        const MonitorSource monitor = co_await resolveMonitorSource(token);
        throwIfGone();

        const int rate = static_cast<int>(sampleRate);
        auto createWriter = [filePath, rate] { return std::make_shared<WavFileWriter>(filePath, rate); };
        auto writer = co_await worker_.run(std::move(createWriter));
        createdFile = filePath;
        throwIfGone();
        // The mix gets its writer before a stream is opened, because the stream callbacks push
        // straight into its queues.
        mix_.start(
            writer, sampleRate, std::move(onLevelUpdate), std::move(onAudioChunk),
            [relay = relay_](bool failing, int error, int) {
                relay->post(
                    [failing, error](CoreAudioTapRecorder& self) { self.handleWriteHealth(failing, error); });
            },
            [relay = relay_](uint64_t lost) {
                relay->post([lost](CoreAudioTapRecorder& self) {
                    // Losses signalled while starting or stopping are not passed on to the owner.
                    if (self.phase_ == Phase::recording) {
                        self.report(CaptureProblem::overflow(lost));
                    }
                });
            });

        watchServer(generation);
        // A stream that cannot be opened does not throw here: it is reported as a problem and the
        // start goes on.
        co_await startSystemCapture(monitor, generation);
        throwIfGone();
        if (includeMicrophone) {
            try {
                // Uses the current serial without raising it. No restart can compete yet, because
                // stream and server events are ignored until `isRecording_` is set.
                co_await startMicrophoneCapture(generation, restartSerial_[slot(Source::microphone)], token);
                audioLog().info(QStringLiteral("CoreAudioTapRecorder: microphone capture started"));
            } catch (const TapRecorderError& error) {
                // Recorded and logged but not rethrown: the recording goes on without the
                // microphone, and `microphoneLive_` stays false.
                micEngineError_ = error.description();
                audioLog().error(QStringLiteral("CoreAudioTapRecorder: mic capture failed: ") +
                                 micEngineError_);
            }
        }
        // Catches a cancellation that came during a step that takes no token, such as opening the
        // system stream.
        token.throwIfCancelled();
    } catch (...) {
        // Kept for later because C++ does not allow `co_await` inside a catch handler, and the
        // rollback has to be awaited.
        failure = std::current_exception();
    }
    // With the recorder gone no member may be touched, so this path works with local variables
    // alone.
    if (failure && !alive) {
        // The destructor closed the streams; a start that never finished leaves no file.
        if (!createdFile.isEmpty()) {
            QFile::remove(createdFile);
        }
        std::rethrow_exception(failure);
    }
    if (failure) {
        // The phase is still `starting` while this runs, so a new start is turned away until the
        // old streams, file and tap are dealt with.
        co_await rollbackStart(createdFile);
        if (alive) {
            phase_ = Phase::idle;
        }
        std::rethrow_exception(failure);
    }

    // From here the stream callbacks keep their buffers; what arrived earlier was dropped. Both
    // sources therefore begin at the same moment, though their streams were opened one after the
    // other.
    isRecording_ = true;
    phase_ = Phase::recording;
    mix_.startTicking([this] { mix_.tick(isRecording_.load()); });
    audioLog().info(QStringLiteral("CoreAudioTapRecorder: recording started"));
}

// Leaves `tapID_` and `connection_` set, or throws. A tap adopted from the probe is preferred; a
// new one is made when there is none or its connection has died.
QCoro::Task<void> CoreAudioTapRecorder::obtainTap(CancellationToken token) {
    const QPointer<CoreAudioTapRecorder> self(this);
    // A copy of its own, so the registry can still be reached when the recorder has gone during an
    // await.
    const std::shared_ptr<CaptureTapRegistry> taps = taps_;
    if (adoptedTapID_ != 0) {
        // Taking the identifier out makes the adoption good for one start; the next start finds 0
        // and creates its own tap.
        const uint32_t adopted = std::exchange(adoptedTapID_, 0);
        auto connection = taps_->connection(adopted);
        // A tap no longer in the registry gives a null connection, which counts as dead. The check
        // runs on the worker like the other server calls.
        auto isAlive = [connection] { return connection && connection->isAlive(); };
        const bool alive = co_await worker_.run(std::move(isAlive));
        if (!self) {
            throw CancellationError();
        }
        if (alive) {
            tapID_ = adopted;
            connection_ = std::move(connection);
            audioLog().info(QStringLiteral("CoreAudioTapRecorder: adopted probe tap tapID=") +
                            QString::number(adopted));
            co_return;
        }
        // The server went away since the probe: that tap is useless, make a new one.
        audioLog().notice(QStringLiteral("CoreAudioTapRecorder: adopted probe tap tapID=") +
                          QString::number(adopted) +
                          QStringLiteral(" is no longer connected; creating a new tap"));
        auto destroy = [taps = taps_, adopted] { taps->destroyTap(adopted); };
        co_await worker_.run(std::move(destroy));
        if (!self) {
            throw CancellationError();
        }
    }
    const uint32_t created = co_await createTapWithRetries(token);
    if (!self) {
        // Nobody is left to hand it to; rare enough to close it right here.
        taps->destroyTap(created);
        throw CancellationError();
    }
    tapID_ = created;
    connection_ = taps_->connection(tapID_);
    audioLog().info(QStringLiteral("CoreAudioTapRecorder: tap created, tapID=") + QString::number(tapID_));
}

// Returns a nonzero tap identifier or throws. After failures 1 and 2 it sleeps for the backoff of
// that attempt number; failure 3 goes straight to the error. `reopenOnNewServer` does not use
// this, since the reconnect loop has its own retries.
QCoro::Task<uint32_t> CoreAudioTapRecorder::createTapWithRetries(CancellationToken token) {
    const QPointer<CoreAudioTapRecorder> self(this);
    const std::shared_ptr<CaptureTapRegistry> taps = taps_;
    int lastStatus = 0;
    for (int attempt = 1; attempt <= tapCreationAttempts; ++attempt) {
        auto create = [taps] { return taps->createTap(); };
        const auto created = co_await worker_.run(std::move(create));
        if (!self) {
            // The tap was made while the recorder went away, so no one else knows its identifier
            // and it has to be destroyed here.
            if (created.tapID != 0) {
                taps->destroyTap(created.tapID);
            }
            throw CancellationError();
        }
        audioLog().info(QStringLiteral("CoreAudioTapRecorder: tap creation attempt=%1 status=%2 tapID=%3")
                            .arg(attempt)
                            .arg(created.status)
                            .arg(created.tapID));
        if (created.tapID != 0) {
            health_.recordSuccess();
            co_return created.tapID;
        }
        // The last attempt decides the error: statuses 6, 6, 0 end as `tapPermissionDenied`, while
        // 0, 0, 6 end as `tapCreationFailed` with status 6.
        lastStatus = created.status;
        if (attempt < tapCreationAttempts) {
            const double delay = TapHealth::backoffSeconds(attempt, health_.nextJitter());
            audioLog().info(QStringLiteral("CoreAudioTapRecorder: Retrying tap creation in ") +
                            number(delay) +
                            QStringLiteral("s (attempt %1/%2)").arg(attempt).arg(tapCreationAttempts));
            co_await clock_.sleep(delay, token);
            if (!self) {
                throw CancellationError();
            }
        }
    }
    TapRecorderError error(TapRecorderError::Kind::tapCreationFailed, lastStatus);
    if (lastStatus == 0) {
        audioLog().error(QStringLiteral("CoreAudioTapRecorder: tap still tapID=0 after 3 attempts — the "
                                        "sound server has no output monitor"));
        error = TapRecorderError(TapRecorderError::Kind::tapPermissionDenied);
    }
    // The health tracker decides whether this failure gets a log line; the exception is thrown
    // either way.
    if (const auto line = health_.recordFailure(error, clock_.now())) {
        audioLog().error(*line);
    }
    throw error;
}

// Follows the chain from server to default sink to that sink's monitor source, in one trip to the
// worker. A silent server or a missing sink fails at once; a monitor that is missing or has no
// format yet is read again, up to three times.
QCoro::Task<CoreAudioTapRecorder::MonitorSource>
CoreAudioTapRecorder::resolveMonitorSource(CancellationToken token) {
    // Records how far the chain got, so that the caller can tell a dead server from a missing sink
    // and a missing sink from an unreadable monitor.
    struct Lookup {
        bool serverAnswered = false;
        std::optional<PulseSinkInfo> sink;
        std::optional<PulseSourceInfo> monitor;
    };
    // Holds its own reference to the connection and can be run repeatedly, so each attempt asks
    // for the default sink afresh and notices a change between attempts.
    const auto lookup = [connection = connection_] {
        Lookup result;
        const auto server = connection->serverInfo();
        if (!server) {
            return result;
        }
        result.serverAnswered = true;
        result.sink = connection->sinkInfo(server->defaultSinkName);
        if (result.sink && !result.sink->monitorSourceName.isEmpty()) {
            result.monitor = connection->sourceInfo(result.sink->monitorSourceName);
        }
        return result;
    };
    const QPointer<CoreAudioTapRecorder> self(this);
    for (int attempt = 1; attempt <= formatReadAttempts; ++attempt) {
        const Lookup found = co_await worker_.run(lookup);
        if (!self) {
            throw CancellationError();
        }
        if (!found.serverAnswered || !found.sink) {
            throw TapRecorderError(TapRecorderError::Kind::aggregateDeviceFailed,
                                   found.serverAnswered ? PA_ERR_NOENTITY : PA_ERR_CONNECTIONTERMINATED);
        }
        if (attempt == 1) {
            audioLog().info(QStringLiteral("CoreAudioTapRecorder: output device sample rate = ") +
                            QString::number(found.sink->sampleRate) + QStringLiteral("Hz"));
        }
        // Zero stands for a missing monitor, so one log line serves both cases. A monitor with
        // 48000 Hz and 2 channels is accepted; one with rate 0 leads to another read.
        const uint32_t rate = found.monitor ? found.monitor->sampleRate : 0;
        const int channels = found.monitor ? found.monitor->channels : 0;
        audioLog().info(
            QStringLiteral("CoreAudioTapRecorder: monitor format attempt %1 source=%2 rate=%3 ch=%4")
                .arg(attempt)
                .arg(found.sink->monitorSourceName)
                .arg(rate)
                .arg(channels));
        if (found.monitor && rate > 0 && channels > 0) {
            co_return MonitorSource{found.sink->name, *found.monitor};
        }
        if (attempt < formatReadAttempts) {
            co_await clock_.sleep(formatRetrySeconds, token);
            if (!self) {
                throw CancellationError();
            }
        }
    }
    throw TapRecorderError(TapRecorderError::Kind::tapFormatUnreadable);
}

// Opens the first system stream of a recording or of a new server connection. A failed open is
// reported instead of thrown; `restartSource` handles later restarts and has its own error path.
QCoro::Task<void> CoreAudioTapRecorder::startSystemCapture(MonitorSource monitor, uint64_t generation) {
    // Taken before the work is queued, so if a restart raises the serial in the meantime,
    // `openStream` sees that this request is out of date.
    const uint64_t serial = restartSerial_[slot(Source::system)];
    auto open = [this, monitor, connection = connection_, serial, generation] {
        return openStream(Source::system, monitor.source, connection, {serial, generation});
    };
    const QPointer<CoreAudioTapRecorder> self(this);
    const int status = co_await worker_.run(std::move(open));
    if (!self) {
        throw CancellationError();
    }
    audioLog().info(
        QStringLiteral("CoreAudioTapRecorder: monitor stream source=%1 rate=%2 ch=%3 start status=%4")
            .arg(monitor.source.name)
            .arg(monitor.source.sampleRate)
            .arg(monitor.source.channels)
            .arg(status));
    // Remembered even when the open failed, so `followServerDefaults` compares with the sink that
    // was tried last.
    systemSinkName_ = monitor.sinkName;
    systemSourceName_ = monitor.source.name;
    systemLive_ = status == 0;
    if (status != 0) {
        // The recording goes on (microphone and silence), but the owner must know.
        report({CaptureProblem::Kind::systemAudioLost, status, PulseConnection::errorText(status)});
    }
}

// Marks the microphone live on success. Throws `TapRecorderError` when all attempts fail, and
// `CancellationError` when this attempt no longer owns the source; callers report the first and
// stay quiet about the second.
QCoro::Task<void> CoreAudioTapRecorder::startMicrophoneCapture(uint64_t generation, uint64_t serial,
                                                               CancellationToken token) {
    const QPointer<CoreAudioTapRecorder> self(this);
    TapRecorderError lastError(TapRecorderError::Kind::micDeviceUnavailable);
    for (int attempt = 1; attempt <= microphoneAttempts; ++attempt) {
        struct Outcome {
            int status = 0;
            QString sourceName;
            bool unavailable = false;
        };
        // Runs on the worker, so the preferred name and the connection are copied here instead of
        // being read from members there.
        auto attemptStart = [this, preferred = preferredMicrophone_, connection = connection_, serial,
                             generation, observer = attemptObserver_] {
            Outcome result;
            if (!connection) {
                result.unavailable = true;
                return result;
            }
            // A chosen microphone wins over the server's default. The default is asked for again
            // on each attempt, so a device that becomes the default between attempts is picked up.
            std::optional<QString> name = preferred;
            if (!name) {
                const auto server = connection->serverInfo();
                if (server) {
                    name = server->defaultSourceName;
                }
            }
            const auto info = name ? connection->sourceInfo(*name) : std::nullopt;
            // A monitor is what the computer plays, not a microphone.
            if (!info || info->isMonitor || info->channels == 0 || info->sampleRate == 0) {
                // Leaves the status at 0, which is why the caller has to test `unavailable` as
                // well before it counts the attempt as a success.
                result.unavailable = true;
                return result;
            }
            result.sourceName = info->name;
            result.status = openStream(Source::microphone, *info, connection, {serial, generation});
            // Told on the worker, and after a real attempt to open a stream; the early returns
            // above skip it.
            if (observer != nullptr) {
                observer->microphoneAttemptEnded();
            }
            return result;
        };
        const auto outcome = co_await worker_.run(std::move(attemptStart));
        if (!self) {
            throw CancellationError();
        }
        // One owner: a stop, a newer restart or a reconnection that came while this attempt ran
        // wins, and the stream this attempt opened (if any) goes.
        if (generation != generation_ || phase_ == Phase::idle || phase_ == Phase::stopping ||
            serial != restartSerial_[slot(Source::microphone)]) {
            // Naming the serial keeps this harmless to a successor: if a newer restart has already
            // filled the slot, `closeStream` sees another serial and does nothing.
            auto closeOwn = [this, serial] { closeStream(Source::microphone, serial); };
            co_await worker_.run(std::move(closeOwn));
            throw CancellationError();
        }
        if (!outcome.unavailable && outcome.status == 0) {
            microphoneSourceName_ = outcome.sourceName;
            microphoneLive_ = true;
            co_return;
        }
        // Overwritten on each failure, so the error that is finally thrown carries the status of
        // the last attempt, or 0 if no device was found.
        lastError = TapRecorderError(TapRecorderError::Kind::micDeviceUnavailable, outcome.status);
        if (attempt < microphoneAttempts) {
            co_await clock_.sleep(microphoneRetrySeconds, token);
            if (!self) {
                throw CancellationError();
            }
        }
    }
    throw lastError;
}

// Undoes a start in a fixed order: events off, streams closed, mix abandoned, file removed, tap
// released. The streams go before the mix because their callbacks write into its queues, and the
// mix gives up the file before it is deleted.
QCoro::Task<void> CoreAudioTapRecorder::rollbackStart(QString createdFile) {
    const QPointer<CoreAudioTapRecorder> self(this);
    if (connection_) {
        connection_->setEventHandler(nullptr);
    }
    auto closeAll = [this] { closeStreams(); };
    co_await worker_.run(std::move(closeAll));
    if (!self) {
        co_return;
    }
    systemLive_ = false;
    microphoneLive_ = false;
    mix_.abandon();
    if (!createdFile.isEmpty()) {
        // A start that failed leaves no empty recording behind.
        auto remove = [createdFile] { QFile::remove(createdFile); };
        co_await worker_.run(std::move(remove));
        if (!self) {
            co_return;
        }
    }
    co_await releaseTap();
}

// Returns the path of the finished file, or nothing when the mix has no path or the recorder went
// away while waiting. Throws `notRecording` in any phase but `recording`, so a second stop during
// the first one fails.
QCoro::Task<std::optional<QString>> CoreAudioTapRecorder::stopRecording() {
    if (phase_ != Phase::recording) {
        throw TapRecorderError(TapRecorderError::Kind::notRecording);
    }
    const QPointer<CoreAudioTapRecorder> self(this);
    audioLog().info(QStringLiteral("CoreAudioTapRecorder: stopping recording"));
    // Cleared before the first await: from now on the stream callbacks drop their buffers, and
    // pending tasks see at their next check that the recording has ended.
    isRecording_ = false;
    phase_ = Phase::stopping;
    // Makes events and tasks of this recording stale even if a new recording has begun by the time
    // they are looked at.
    ++generation_;
    // Restarts and a reconnection end at their next check; wait for them so none outlives the
    // recording. The handles are copied first: the recorder may go while they are awaited.
    const std::vector<TaskHandle<void>> pending{restartTasks_[0], restartTasks_[1], defaultsTask_,
                                                reconnectTask_};
    endBackgroundTasks();
    if (connection_) {
        connection_->setEventHandler(nullptr);
    }
    // What matters is that each task has ended, not how, so its exception is swallowed. Closing
    // the streams before this could let a restart that is still running open another one.
    for (const auto& task : pending) {
        if (task.isValid()) {
            try {
                co_await task.result();
            } catch (...) {
            }
        }
    }
    if (!self) {
        co_return std::nullopt;
    }
    // A reconnection that was cancelled returns without clearing this flag.
    reconnecting_ = false;
    auto closeAll = [this] { closeStreams(); };
    co_await worker_.run(std::move(closeAll));
    audioLog().info(QStringLiteral("CoreAudioTapRecorder: capture streams stopped"));
    co_await releaseTap();
    systemLive_ = false;
    microphoneLive_ = false;

    // Comes after the streams are closed, so nothing is pushed into the queues while the mix
    // finishes the file.
    auto finish = [this] { return mix_.finish(); };
    const CaptureMix::Finished finished = co_await worker_.run(std::move(finish));
    if (!self) {
        co_return std::nullopt;
    }
    writtenFrameCount_ = finished.writtenFrames;
    const double elapsed = std::chrono::duration<double>(clock_.uptime() - recordingStartedAt_).count();
    audioLog().info(QStringLiteral("CoreAudioTapRecorder: stopped. ") + finished.summary(elapsed));
    // Set last, so a start requested during the shutdown is refused and write problems found while
    // finishing still reach the owner.
    phase_ = Phase::idle;
    if (finished.path.isEmpty()) {
        co_return std::nullopt;
    }
    co_return finished.path;
}

// Drops the registry's reference to the connection first and then the recorder's own. With no tap
// held it goes straight to the connection.
QCoro::Task<void> CoreAudioTapRecorder::releaseTap() {
    const QPointer<CoreAudioTapRecorder> self(this);
    if (tapID_ != 0) {
        // Cleared before the await, so another call that comes in meanwhile finds 0 and does not
        // destroy the same tap again.
        const uint32_t doomed = std::exchange(tapID_, 0);
        auto destroy = [taps = taps_, doomed] { taps->destroyTap(doomed); };
        co_await worker_.run(std::move(destroy));
        audioLog().info(QStringLiteral("CoreAudioTapRecorder: process tap destroyed"));
        if (!self) {
            co_return;
        }
    }
    disposeConnection();
}

void CoreAudioTapRecorder::disposeConnection() {
    // The handler goes first, so that closing the connection on purpose is not taken for a lost
    // server.
    if (connection_) {
        connection_->setEventHandler(nullptr);
    }
    // The connection closes off the main thread: closing joins the sound server's event thread.
    worker_.post([connection = std::move(connection_)]() mutable { connection.reset(); });
}

void CoreAudioTapRecorder::setSourceMuted(bool muted, RecordingAudioSource source) {
    mix_.setMuted(source, muted);
}

// A snapshot of three flags. A source reads as not live during a restart or a reconnection too, so
// false can be a passing state.
CaptureHealth CoreAudioTapRecorder::captureHealth() const {
    return {writing_, systemLive_, microphoneLive_};
}

void CoreAudioTapRecorder::setProblemHandler(ProblemHandler handler) {
    problemHandler_ = std::move(handler);
}

// Runs on the worker and returns a pulse error code, 0 for success. It refuses outdated requests,
// empties the slot, then creates and starts the new stream. The slot is filled after a successful
// start, so a stream that fails to start is destroyed on return and the slot stays empty.
int CoreAudioTapRecorder::openStream(Source source, const PulseSourceInfo& info,
                                     const std::shared_ptr<PulseConnection>& connection, StreamOwner owner) {
    const uint64_t serial = owner.serial;
    if (!isCurrentSerial(source, serial)) {
        return PA_ERR_KILLED; // overtaken by a newer restart before it got here
    }
    // Passes the slot's own serial, so the ownership check in `closeStream` matches and the
    // previous stream goes whichever restart opened it.
    closeStream(source, streamSerials_[slot(source)]);
    if (!connection) {
        return PA_ERR_CONNECTIONTERMINATED;
    }
    CaptureBufferQueue* queue = &mix_.queue(source);
    // The source's own rate and channel count travel with each buffer, so a replacement device
    // with another format, say 44100 Hz after 48000 Hz, can feed the same queue.
    const CaptureFormat format{CaptureFormat::SampleType::float32, static_cast<double>(info.sampleRate),
                               static_cast<int>(info.channels)};
    auto stream = std::make_unique<PulseRecordStream>(
        *connection, info.name, info.sampleRate, info.channels,
        [this, queue, format](std::span<const std::byte> bytes) {
            // False between the opening of the stream and the end of the start, and again from the
            // stop on; buffers in those times are dropped. Relaxed order is enough because the
            // flag announces no other data.
            if (isRecording_.load(std::memory_order_relaxed)) {
                queue->push(format, bytes);
            }
        },
        [relay = relay_, source, owner](PulseStreamEvent event) {
            // Carries the serial and generation the stream was opened with, so the handler can
            // tell whether the event still concerns the current stream.
            relay->post([source, event, owner](CoreAudioTapRecorder& self) {
                self.handleStreamEvent(source, event, owner);
            });
        });
    const int status = stream->start();
    if (status == 0) {
        // Stream, serial and connection are set together and describe one owner; `closeStream`
        // relies on the serial to know whose stream is in the slot.
        streams_[slot(source)] = std::move(stream);
        streamSerials_[slot(source)] = serial;
        // A stream must not outlive the connection it was made on.
        streamConnections_[slot(source)] = connection;
    }
    return status;
}

// The load is atomic because the worker asks this in `openStream` while the serial is raised
// elsewhere.
bool CoreAudioTapRecorder::isCurrentSerial(Source source, uint64_t serial) const {
    return restartSerial_[slot(source)].load() == serial;
}

// Raising the serial disowns older work at once: when 4 becomes 5, an open still queued with 4
// returns `PA_ERR_KILLED` and events from stream 4 are ignored.
uint64_t CoreAudioTapRecorder::nextSerial(Source source) {
    return ++restartSerial_[slot(source)];
}

void CoreAudioTapRecorder::closeStreams() {
    for (const Source source : {Source::system, Source::microphone}) {
        closeStream(source, streamSerials_[slot(source)]);
    }
}

// Closes the slot if it still belongs to the given serial. If restart 5 cleans up after restart 6
// has opened its stream, the slot says 6 and nothing happens. Closing twice does no harm, since
// the second call finds no stream.
void CoreAudioTapRecorder::closeStream(Source source, uint64_t serial) {
    if (streamSerials_[slot(source)] != serial) {
        return;
    }
    // Moved into a local variable, so the stream is stopped and destroyed at the end of this
    // block, before the reference to its connection is dropped below.
    if (auto stream = std::move(streams_[slot(source)])) {
        stream->stop();
    }
    streamConnections_[slot(source)].reset();
}

// Answers an event of the current stream with a restart of its source. Events are ignored while
// reconnecting, because the reconnection reopens both sources itself.
void CoreAudioTapRecorder::handleStreamEvent(Source source, PulseStreamEvent event, StreamOwner owner) {
    if (!isRecording_ || owner.generation != generation_ || reconnecting_) {
        return;
    }
    if (!isCurrentSerial(source, owner.serial)) {
        // From a stream a newer restart has replaced (or is about to): that restart owns the source.
        return;
    }
    const char* reason = event == PulseStreamEvent::failed  ? "failed"
                         : event == PulseStreamEvent::moved ? "moved"
                                                            : "suspended";
    if (source == Source::microphone) {
        audioLog().info(QStringLiteral("CoreAudioTapRecorder: mic engine config changed — restarting"));
    } else {
        audioLog().info(QStringLiteral("CoreAudioTapRecorder: system audio stream ") + QLatin1String(reason) +
                        QStringLiteral(" — restarting"));
    }
    scheduleRestart(source);
}

// The handler belongs to one connection, so this has to be called again for the connection that a
// reconnection creates.
void CoreAudioTapRecorder::watchServer(uint64_t generation) {
    if (connection_) {
        connection_->setEventHandler([relay = relay_, generation](PulseServerEvent event) {
            relay->post([event, generation](CoreAudioTapRecorder& self) {
                self.handleServerEvent(event, generation);
            });
        });
    }
}

// Turns a lost connection into a reconnection and a change of defaults into a check of the devices
// in use. Further events are ignored while a reconnection runs, so a second loss report does not
// start a second loop.
void CoreAudioTapRecorder::handleServerEvent(PulseServerEvent event, uint64_t generation) {
    if (!isRecording_ || generation != generation_ || reconnecting_) {
        return;
    }
    if (event == PulseServerEvent::connectionLost) {
        audioLog().error(QStringLiteral("CoreAudioTapRecorder: sound server connection lost — reconnecting"));
        // Set before anything else, so that stream failures caused by the same loss do not
        // schedule restarts on the dead connection.
        reconnecting_ = true;
        systemLive_ = false;
        microphoneLive_ = false;
        // Whatever was restarting belongs to the dead server.
        for (const Source source : {Source::system, Source::microphone}) {
            // Cancelling ends a restart that is waiting; the new serial also stops one whose open
            // is already queued on the worker.
            nextSerial(source);
            restartTasks_[slot(source)].cancel();
        }
        defaultsTask_.cancel();
        report({CaptureProblem::Kind::soundServerLost, 0, QStringLiteral("sound server connection lost")});
        reconnectTask_ =
            TaskHandle<void>::start([this, generation](CancellationToken token) -> QCoro::Task<void> {
                co_await reconnect(generation, token);
            });
        return;
    }
    if (event != PulseServerEvent::defaultsChanged) {
        // Other server changes reach the streams themselves (moved or failed).
        return;
    }
    // A newer change replaces a check that is still under way, since the server is asked for its
    // present defaults anyway.
    defaultsTask_.cancel();
    defaultsTask_ = TaskHandle<void>::start([this, generation](CancellationToken) -> QCoro::Task<void> {
        co_await followServerDefaults(generation);
    });
}

// Drops everything tied to the dead server, then tries until a new connection has a usable monitor
// or the recording ends. There is no limit on attempts. `reconnecting_` stays set throughout,
// which keeps stream and server events out.
QCoro::Task<void> CoreAudioTapRecorder::reconnect(uint64_t generation, CancellationToken token) {
    const QPointer<CoreAudioTapRecorder> self(this);
    // The dead server's streams and tap go first; the file and the mix carry on.
    const uint32_t deadTap = std::exchange(tapID_, 0);
    if (connection_) {
        connection_->setEventHandler(nullptr);
    }
    // Moving the connection out leaves `connection_` null until a new tap exists. The streams
    // close first because they were made on that connection.
    auto dropDead = [this, taps = taps_, deadTap, connection = std::move(connection_)]() mutable {
        closeStreams();
        if (deadTap != 0) {
            taps->destroyTap(deadTap);
        }
        connection.reset();
    };
    co_await worker_.run(std::move(dropDead));
    for (int attempt = 1;; ++attempt) {
        if (!self || generation != generation_ || !isRecording_) {
            co_return;
        }
        // 0.3 s, doubling, never more than 5 s: a restarted server is back within a second or
        // two, one that stays away costs a connection attempt every 5 s.
        const double delay = TapHealth::backoffSeconds(attempt, health_.nextJitter());
        try {
            co_await clock_.sleep(delay, token);
        } catch (const CancellationError&) {
            co_return;
        }
        if (!self || generation != generation_ || !isRecording_) {
            co_return;
        }
        bool back = false;
        try {
            back = co_await reopenOnNewServer(generation, token);
        } catch (const CancellationError&) {
            // Thrown when the recording ended in the middle of an attempt, so this leaves without
            // reporting that the server is back.
            co_return;
        }
        if (!self) {
            co_return;
        }
        if (back) {
            // Cleared once the sources have been handled on the new server; from here their events
            // can trigger restarts again.
            reconnecting_ = false;
            audioLog().info(
                QStringLiteral("CoreAudioTapRecorder: reconnected to the sound server after %1 attempts")
                    .arg(attempt));
            report({CaptureProblem::Kind::soundServerBack, 0, QStringLiteral("sound server reconnected")});
            co_return;
        }
        audioLog().notice(
            QStringLiteral("CoreAudioTapRecorder: sound server not back yet (attempt %1)").arg(attempt));
    }
}

// One attempt. False asks the loop to try again; true means that tap and monitor were found, even
// if a stream then failed to open, because that is reported separately as a lost source.
QCoro::Task<bool> CoreAudioTapRecorder::reopenOnNewServer(uint64_t generation, CancellationToken token) {
    const QPointer<CoreAudioTapRecorder> self(this);
    auto create = [taps = taps_] { return taps->createTap(); };
    const auto created = co_await worker_.run(std::move(create));
    if (!self) {
        co_return false;
    }
    if (created.tapID == 0) {
        co_return false;
    }
    if (generation != generation_ || !isRecording_) {
        // Not yet stored in `tapID_`, so the stop that ended the recording cannot know of this tap
        // and would leave it open.
        auto destroy = [taps = taps_, id = created.tapID] { taps->destroyTap(id); };
        co_await worker_.run(std::move(destroy));
        throw CancellationError();
    }
    tapID_ = created.tapID;
    connection_ = taps_->connection(tapID_);
    watchServer(generation);
    std::optional<MonitorSource> monitor;
    try {
        monitor = co_await resolveMonitorSource(token);
    } catch (const TapRecorderError&) {
    }
    if (!self) {
        co_return false;
    }
    // A server that has just started may not have its output ready. The tap is released so that
    // the next attempt begins with none.
    if (!monitor) {
        co_await releaseTap();
        co_return false;
    }
    // The new tap is left in place here: `stopRecording` waits for this task and then releases
    // whatever `tapID_` holds.
    if (generation != generation_ || !isRecording_) {
        throw CancellationError();
    }
    // Both sources start afresh on the new server's defaults.
    nextSerial(Source::system);
    // Fresh serials set the new streams apart from work that was begun on the old server.
    const uint64_t microphoneSerial = nextSerial(Source::microphone);
    co_await startSystemCapture(*monitor, generation);
    if (!self) {
        co_return false;
    }
    // A microphone that does not return is reported and the reconnection still succeeds, so the
    // system audio is not held back by it.
    if (includeMicrophone_) {
        try {
            co_await startMicrophoneCapture(generation, microphoneSerial, token);
        } catch (const TapRecorderError& error) {
            if (!self) {
                co_return false;
            }
            micEngineError_ = error.description();
            audioLog().error(QStringLiteral("CoreAudioTapRecorder: mic restart failed: ") + micEngineError_);
            report({CaptureProblem::Kind::microphoneLost, error.status(), micEngineError_});
        }
    }
    co_return true;
}

// Reads the server's current defaults and restarts just the sources whose device differs from the
// one in use. A change of the default microphone alone leaves the system stream running.
QCoro::Task<void> CoreAudioTapRecorder::followServerDefaults(uint64_t generation) {
    const QPointer<CoreAudioTapRecorder> self(this);
    auto readServer = [connection = connection_] {
        return connection ? connection->serverInfo() : std::nullopt;
    };
    const auto server = co_await worker_.run(std::move(readServer));
    // All of this may have changed while the worker asked the server, so it is checked again
    // before a restart is scheduled.
    if (!self || !server || !isRecording_ || generation != generation_ || reconnecting_) {
        co_return;
    }
    if (server->defaultSinkName != systemSinkName_) {
        audioLog().info(
            QStringLiteral("CoreAudioTapRecorder: default output changed — restarting system audio"));
        scheduleRestart(Source::system);
    }
    // With a microphone chosen by name, the server's default does not matter.
    if (includeMicrophone_ && !preferredMicrophone_ && server->defaultSourceName != microphoneSourceName_) {
        audioLog().info(QStringLiteral("CoreAudioTapRecorder: mic engine config changed — restarting"));
        scheduleRestart(Source::microphone);
    }
}

// Makes the newest request the owner of the source. With events at 0 and 0.1 s, the first
// restart's wait is cancelled and the second reopens the stream at about 0.4 s, so two events cost
// one reopening.
void CoreAudioTapRecorder::scheduleRestart(Source source) {
    auto& task = restartTasks_[slot(source)];
    task.cancel();
    // Raised here and not in the task, so the older restart is out of date from this moment.
    const uint64_t serial = nextSerial(source);
    const uint64_t generation = generation_;
    task = TaskHandle<void>::start(
        [this, source, generation, serial](CancellationToken token) -> QCoro::Task<void> {
            co_await restartSource(source, generation, serial, token);
        });
}

// Closes the source's stream, waits for the device to settle, then opens a stream on the current
// device. Ownership is checked again after the waits, because a stop, a reconnection or a newer
// restart can come in at each of them. If it fails, the source stays silent until a later event or
// reconnection restarts it.
QCoro::Task<void> CoreAudioTapRecorder::restartSource(Source source, uint64_t generation, uint64_t serial,
                                                      CancellationToken token) {
    const QPointer<CoreAudioTapRecorder> self(this);
    // Tests `self` first, so the members after it are not read once the recorder has gone.
    const auto current = [&] {
        return self && isRecording_ && generation == generation_ && !reconnecting_ &&
               serial == restartSerial_[slot(source)];
    };
    if (source == Source::system) {
        // Cleared before the stream is closed, so `captureHealth` shows the gap for its whole
        // length.
        systemLive_ = false;
    } else {
        microphoneLive_ = false;
    }
    // This restart overtook any older one, so whatever stream is open goes.
    auto closeOpen = [this, source] { closeStream(source, streamSerials_[slot(source)]); };
    co_await worker_.run(std::move(closeOpen));
    try {
        co_await clock_.sleep(restartDelaySeconds, token);
    } catch (const CancellationError&) {
        co_return;
    }
    if (!current()) {
        co_return;
    }
    try {
        if (source == Source::microphone) {
            // Marks the microphone live only while this restart is still the current one.
            co_await startMicrophoneCapture(generation, serial, token);
            audioLog().info(QStringLiteral("CoreAudioTapRecorder: mic engine restarted after device change"));
        } else {
            const MonitorSource monitor = co_await resolveMonitorSource(token);
            if (!current()) {
                co_return;
            }
            auto open = [this, monitor, connection = connection_, serial, generation] {
                return openStream(Source::system, monitor.source, connection, {serial, generation});
            };
            const int status = co_await worker_.run(std::move(open));
            // Overtaken while the stream was being opened. Closing by serial removes this
            // restart's stream and leaves a newer one alone.
            if (!current()) {
                auto closeOwn = [this, serial] { closeStream(Source::system, serial); };
                co_await worker_.run(std::move(closeOwn));
                co_return;
            }
            // Thrown so that a failed open and an unreadable monitor end in the same report below.
            if (status != 0) {
                throw TapRecorderError(TapRecorderError::Kind::aggregateDeviceFailed, status);
            }
            systemSinkName_ = monitor.sinkName;
            systemSourceName_ = monitor.source.name;
            systemLive_ = true;
            audioLog().info(
                QStringLiteral("CoreAudioTapRecorder: system audio restarted after device change source=") +
                monitor.source.name);
        }
    } catch (const TapRecorderError& error) {
        // A restart that has been replaced keeps quiet about its failure, since its successor may
        // well succeed.
        if (!current()) {
            co_return;
        }
        if (source == Source::microphone) {
            micEngineError_ = error.description();
            audioLog().error(QStringLiteral("CoreAudioTapRecorder: mic restart failed: ") + micEngineError_);
            report({CaptureProblem::Kind::microphoneLost, error.status(), micEngineError_});
        } else {
            audioLog().error(QStringLiteral("CoreAudioTapRecorder: system audio restart failed: ") +
                             error.description());
            report({CaptureProblem::Kind::systemAudioLost, error.status(), error.description()});
        }
    } catch (const CancellationError&) {
    }
}

// Asks the tasks to end but does not wait for them; `stopRecording` copies the handles beforehand
// and awaits them itself.
void CoreAudioTapRecorder::endBackgroundTasks() {
    for (auto& task : restartTasks_) {
        task.cancel();
    }
    defaultsTask_.cancel();
    reconnectTask_.cancel();
}

// Accepted while stopping as well, because the last audio is still written then. The same path
// reports both the failure and the recovery, with `failing` telling them apart.
void CoreAudioTapRecorder::handleWriteHealth(bool failing, int error) {
    if (phase_ != Phase::recording && phase_ != Phase::stopping) {
        return;
    }
    writing_ = !failing;
    report(CaptureProblem::writeHealth(failing, error));
}

// Without a handler the problem is dropped, not kept for one that is set later.
void CoreAudioTapRecorder::report(const CaptureProblem& problem) {
    if (problemHandler_) {
        problemHandler_(problem);
    }
}

} // namespace corvel
