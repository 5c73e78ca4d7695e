/*
 * Records system audio and, if asked, a microphone through PipeWire into a WAV file. The start is
 * a coroutine that hands its blocking steps to worker_ in turn: connect and list the nodes, create
 * the writer, open the streams. Stream callbacks then push bytes into the queues of mix_, which
 * starts ticking once the whole start has succeeded. Problems travel through relay_ to the owner's
 * handler. phase_ decides whether a start or stop is accepted, and generation_ separates the
 * failures of one recording from those of the next.
 */
#include "audio/ScreenCaptureRecorder.h"

#include "audio/WavFileWriter.h"
#include "foundation/AppLogger.h"
#include "platform/pipewire/PipeWireCaptureStream.h"
#include "platform/pipewire/PipeWireConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cmath>
#include <cstring>

namespace corvel {

namespace {

Logger audioLog() {
    return AppLogger::audio();
}

// Index into streams_ for a source.
size_t slot(CapturePipeline::Source source) {
    return source == CapturePipeline::Source::system ? 0 : 1;
}

// What the worker brings back from connecting. status is an errno value that is read only when
// connection is null; nodes is then empty.
struct Discovery {
    int status = 0;
    std::shared_ptr<PipeWireConnection> connection;
    std::vector<PipeWireNode> nodes;
};

} // namespace

ScreenCaptureRecorder::ScreenCaptureRecorder(const AsyncClock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , relay_(std::make_shared<Relay>())
    , mix_(QStringLiteral("ScreenCaptureRecorder"))
    , worker_(QStringLiteral("Corvel.ScreenCaptureRecorder.PipeWire")) {
    relay_->target = this;
}

// The flag is cleared before the streams close, so their callbacks stop queueing audio. The posted
// work may use this because worker_ is the last member declared, so it is destroyed first and
// finishes its queue while the streams, the connection and the mix still exist.
ScreenCaptureRecorder::~ScreenCaptureRecorder() {
    relay_->detach();
    isRecording_ = false;
    worker_.post([this] {
        closeStreams();
        connection_.reset();
    });
}

std::optional<QString>
ScreenCaptureRecorder::preferredMicrophoneDevice(const std::vector<PipeWireNode>& nodes) {
    bool anySource = false;
    for (const PipeWireNode& node : nodes) {
        // An exact match, so sinks and classes with a longer name, such as "Audio/Source/Virtual",
        // do not count as microphones.
        if (node.mediaClass != QLatin1String("Audio/Source")) {
            continue;
        }
        anySource = true;
        // The match is made on the text a user would see, but the node's name is returned, since
        // that is what openStream takes as its target. A node described as "AirPods Pro" is found
        // even if its name says nothing of the kind.
        const QString shown = node.description.isEmpty() ? node.name : node.description;
        if (shown.toLower().contains(QLatin1String("airpods"))) {
            return node.name;
        }
    }
    return anySource ? std::optional<QString>(QString()) : std::nullopt;
}

QCoro::Task<void> ScreenCaptureRecorder::startRecording(QString filePath, bool includeMicrophone,
                                                        double sampleRate, LevelCallback onLevelUpdate,
                                                        ChunkCallback onAudioChunk, CancellationToken token) {
    // A start during another start, a recording or a stop logs a notice and returns normally,
    // without an exception. The phase is set before the first await, so a second call made while
    // this one is suspended is turned away here.
    if (phase_ != Phase::idle) {
        audioLog().notice(QStringLiteral("Recording already in progress"));
        co_return;
    }
    phase_ = Phase::starting;
    ++generation_;
    audioLog().info(QStringLiteral("Starting PipeWire recording to: ") + QFileInfo(filePath).fileName());
    const int chunkFrames = CapturePipeline::chunkFrames(sampleRate);
    audioLog().info(QStringLiteral("ScreenCaptureRecorder: sampleRate=") + QString::number(sampleRate) +
                    QStringLiteral("Hz, mixChunkFrames=") + QString::number(chunkFrames));
    // Taken before the streams open, so the elapsed time logged by stopRecording includes the
    // setup.
    recordingStartedAt_ = clock_.uptime();
    writtenFrameCount_ = 0;
    writing_ = true;
    systemLive_ = false;
    microphoneLive_ = false;

    // The owner may let the recorder go while the start awaits: every step checks on resuming.
    const QPointer<ScreenCaptureRecorder> alive(this);
    const auto throwIfGone = [&alive] {
        if (!alive) {
            throw CancellationError();
        }
    };
    QString createdFile;
    std::exception_ptr failure;
    try {
        // Checked inside the try, so that a bad rate also passes through the rollback, which puts
        // the phase back to idle.
        if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || chunkFrames <= 0) {
            throw std::invalid_argument("ScreenCaptureRecorder: sample rate must be positive and finite");
        }
        auto discover = [] {
            Discovery found;
            found.connection = PipeWireConnection::connect(&found.status);
            if (found.connection) {
                found.nodes = found.connection->audioNodes();
            }
            return found;
        };
        Discovery found = co_await worker_.run(std::move(discover));
        throwIfGone();
        if (!found.connection) {
            audioLog().error(QStringLiteral("Screen recording permission check failed: ") +
                             QString::fromUtf8(std::strerror(found.status)));
            throw ScreenCaptureRecorderError(
                ScreenCaptureRecorderError::Kind::screenRecordingPermissionDenied);
        }
        connection_ = found.connection;
        const bool hasOutput =
            std::any_of(found.nodes.begin(), found.nodes.end(), [](const PipeWireNode& node) {
                return node.mediaClass == QLatin1String("Audio/Sink");
            });
        if (!hasOutput) {
            throw ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::captureFailed,
                                             QStringLiteral("No output device found"));
        }

        const int rate = static_cast<int>(sampleRate);
        auto createWriter = [filePath, rate] { return std::make_shared<WavFileWriter>(filePath, rate); };
        auto writer = co_await worker_.run(std::move(createWriter));
        // Set only once the writer exists, so a failed creation deletes nothing, and set before
        // the check below, so that the file is removed even if the recorder has gone meanwhile.
        createdFile = filePath;
        throwIfGone();
        // The callbacks hold the shared relay instead of this, so the relay outlives the recorder
        // for as long as a callback may still use it.
        mix_.start(
            writer, sampleRate, std::move(onLevelUpdate), std::move(onAudioChunk),
            [relay = relay_](bool failing, int error, int) {
                relay->post([failing, error](ScreenCaptureRecorder& self) {
                    self.writing_ = !failing;
                    self.report(CaptureProblem::writeHealth(failing, error));
                });
            },
            [relay = relay_](uint64_t lost) {
                relay->post([lost](ScreenCaptureRecorder& self) {
                    // A loss report that arrives after the stop has begun is dropped.
                    if (self.phase_ == Phase::recording) {
                        self.report(CaptureProblem::overflow(lost));
                    }
                });
            });

        auto openSystem = [this] { return openStream(Source::system, QString(), streamChannelCount); };
        const int systemStatus = co_await worker_.run(std::move(openSystem));
        throwIfGone();
        // openStream reports failures as negative errno values, hence the sign change for
        // strerror. System audio is required: without it the whole start fails.
        if (systemStatus != 0) {
            throw ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::captureFailed,
                                             QString::fromUtf8(std::strerror(-systemStatus)));
        }
        systemLive_ = true;

        if (includeMicrophone) {
            const auto microphone = preferredMicrophoneDevice(found.nodes);
            int status = 0;
            if (microphone) {
                auto openMicrophone = [this, name = *microphone] {
                    return openStream(Source::microphone, name, 1);
                };
                status = co_await worker_.run(std::move(openMicrophone));
                throwIfGone();
            }
            // A missing or failing microphone does not end the start. The error object only
            // supplies the log text and is not thrown; microphoneLive_ stays false, which
            // captureHealth passes on.
            if (!microphone || status != 0) {
                const ScreenCaptureRecorderError error(
                    ScreenCaptureRecorderError::Kind::captureFailed,
                    !microphone ? QStringLiteral("No microphone capture device available")
                                : QStringLiteral("Could not add microphone input"));
                audioLog().error(
                    QStringLiteral("Microphone capture failed, continuing with system audio only: ") +
                    error.description());
            } else {
                microphoneLive_ = true;
                audioLog().info(QStringLiteral("Microphone capture started"));
            }
        }
        // The only point where the token is read: a cancellation during an earlier await lets the
        // remaining steps run, then undoes them through the rollback.
        token.throwIfCancelled();
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept and the
        // rollback runs after the block.
        failure = std::current_exception();
    }
    if (failure && !alive) {
        // The destructor closed the streams; a start that never finished leaves no file.
        if (!createdFile.isEmpty()) {
            QFile::remove(createdFile);
        }
        std::rethrow_exception(failure);
    }
    if (failure) {
        co_await rollbackStart(createdFile);
        if (alive) {
            phase_ = Phase::idle;
        }
        std::rethrow_exception(failure);
    }
    // From here the stream callbacks queue audio. No await lies between the last check of the
    // recorder and this line.
    isRecording_ = true;
    phase_ = Phase::recording;
    mix_.startTicking([this] { mix_.tick(isRecording_.load()); });
    audioLog().info(QStringLiteral("PipeWire recording started successfully"));
}

// Undoes a start that got part of the way. It runs on the same serial worker that opened the
// streams, so closing follows any opening. Streams go before the connection they were built on.
QCoro::Task<void> ScreenCaptureRecorder::rollbackStart(QString createdFile) {
    const QPointer<ScreenCaptureRecorder> self(this);
    auto close = [this] {
        closeStreams();
        connection_.reset();
    };
    co_await worker_.run(std::move(close));
    if (!self) {
        co_return;
    }
    systemLive_ = false;
    microphoneLive_ = false;
    mix_.abandon();
    if (!createdFile.isEmpty()) {
        auto remove = [createdFile] { QFile::remove(createdFile); };
        co_await worker_.run(std::move(remove));
    }
}

QCoro::Task<std::optional<QString>> ScreenCaptureRecorder::stopRecording() {
    // A start that is still running or a stop already under way also counts as not recording and
    // throws.
    if (phase_ != Phase::recording) {
        throw ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::notRecording);
    }
    const QPointer<ScreenCaptureRecorder> self(this);
    audioLog().info(QStringLiteral("Stopping PipeWire recording"));
    isRecording_ = false;
    phase_ = Phase::stopping;
    // Makes failure reports still on their way from these streams out of date.
    ++generation_;
    // The streams close before the mix finishes, so no callback can add audio to a queue being
    // drained for the last time.
    auto finish = [this] {
        closeStreams();
        connection_.reset();
        return mix_.finish();
    };
    const CaptureMix::Finished finished = co_await worker_.run(std::move(finish));
    if (!self) {
        co_return std::nullopt;
    }
    systemLive_ = false;
    microphoneLive_ = false;
    // Updated only here, so writtenFrameCount() reads 0 throughout a recording.
    writtenFrameCount_ = finished.writtenFrames;
    const double elapsed = std::chrono::duration<double>(clock_.uptime() - recordingStartedAt_).count();
    audioLog().info(QStringLiteral("PipeWire recording stopped. ") + finished.summary(elapsed));
    phase_ = Phase::idle;
    if (finished.path.isEmpty()) {
        co_return std::nullopt;
    }
    co_return finished.path;
}

void ScreenCaptureRecorder::setSourceMuted(bool muted, RecordingAudioSource source) {
    mix_.setMuted(source, muted);
}

CaptureHealth ScreenCaptureRecorder::captureHealth() const {
    return {writing_, systemLive_, microphoneLive_};
}

void ScreenCaptureRecorder::setProblemHandler(ProblemHandler handler) {
    problemHandler_ = std::move(handler);
}

// Runs on the worker and returns 0 or a negative errno value.
int ScreenCaptureRecorder::openStream(Source source, const QString& targetName, uint32_t channels) {
    if (!connection_) {
        return -ENOTCONN;
    }
    CaptureBufferQueue* queue = &mix_.queue(source);
    const CaptureFormat format{CaptureFormat::SampleType::float32, static_cast<double>(streamSampleRate),
                               static_cast<int>(channels)};
    // Copied now because the failure callback runs later. The first recording opens its streams
    // with 1, its stop moves the counter to 2 and the next start to 3, so a late failure carrying
    // 1 is ignored.
    const uint64_t generation = generation_;
    auto stream = std::make_unique<PipeWireCaptureStream>(
        *connection_,
        source == Source::system ? PipeWireCaptureStream::Target::outputMonitor
                                 : PipeWireCaptureStream::Target::source,
        targetName, streamSampleRate, channels,
        [this, queue, format](std::span<const std::byte> bytes) {
            // Streams open one after the other, so blocks delivered before the start is complete
            // are dropped instead of queued.
            if (isRecording_.load(std::memory_order_relaxed)) {
                queue->push(format, bytes);
            }
        },
        [relay = relay_, source, generation](const QString& reason) {
            relay->post([source, reason, generation](ScreenCaptureRecorder& self) {
                self.handleStreamFailure(source, reason, generation);
            });
        });
    const int status = stream->start();
    // A stream that does not start is destroyed on return and its slot stays empty.
    if (status == 0) {
        streams_[slot(source)] = std::move(stream);
    }
    return status;
}

// Empties the slots as it goes, so a second call, as from the destructor after a stop, does
// nothing.
void ScreenCaptureRecorder::closeStreams() {
    for (auto& stream : streams_) {
        if (stream) {
            stream->stop();
            stream.reset();
        }
    }
}

void ScreenCaptureRecorder::handleStreamFailure(Source source, const QString& reason, uint64_t generation) {
    if (!isRecording_ || generation != generation_) {
        return;
    }
    // This recorder does not restart streams; the owner must hear that a source went silent.
    const bool system = source == Source::system;
    audioLog().error(QStringLiteral("ScreenCaptureRecorder: ") +
                     (system ? QStringLiteral("system audio") : QStringLiteral("microphone")) +
                     QStringLiteral(" stream stopped: ") + reason);
    (system ? systemLive_ : microphoneLive_) = false;
    report(
        {system ? CaptureProblem::Kind::systemAudioLost : CaptureProblem::Kind::microphoneLost, 0, reason});
}

void ScreenCaptureRecorder::report(const CaptureProblem& problem) {
    if (problemHandler_) {
        problemHandler_(problem);
    }
}

} // namespace corvel
