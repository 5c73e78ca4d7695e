#include "detection/CoreAudioMeetingInputMonitor.h"

#include "detection/MeetingInputProcessReader.h"

#include "foundation/AppLogger.h"
#include "platform/pulse/PulseConnection.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <map>

namespace corvel {

namespace {

Logger log() {
    return AppLogger::lifecycle();
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Where server events queue passes: at most one waiting. Outlives the monitor in the connection's
// handler, which may still be running on the server's thread while the monitor goes; `worker` is
// then null and nothing is queued.
struct CoreAudioMeetingInputMonitor::PassGate {
    std::mutex mutex;
    Worker* worker = nullptr;
    bool passWaiting = false;
    std::atomic<bool> hasEstablishedBaseline{false};
    std::atomic<int> completedPasses{0};
    // Fired when the monitor goes: a pass stuck on a frozen sound server gives up at once.
    std::shared_ptr<PulseAbort> abort = std::make_shared<PulseAbort>();

    void queuePass();
    void detach() {
        const std::lock_guard lock(mutex);
        worker = nullptr;
    }
};

// Lives on the monitor's thread with everything it owns.
class CoreAudioMeetingInputMonitor::Worker : public QObject {
public:
    Worker(CoreAudioMeetingInputMonitor& monitor, std::shared_ptr<PassGate> gate)
        : monitor_(monitor)
        , gate_(std::move(gate)) {}

    void startPolling(Timing timing) {
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(false);
        QObject::connect(timer_.get(), &QTimer::timeout, this, [this, interval = timing.pollInterval] {
            if (timer_->intervalAsDuration() != interval) {
                timer_->setInterval(interval);
            }
            runPass(gate_->hasEstablishedBaseline.load());
        });
        timer_->start(timing.firstPoll);
    }

    // From the gate: a pass queued by a server event.
    void runQueuedPass() {
        {
            const std::lock_guard lock(gate_->mutex);
            gate_->passWaiting = false;
        }
        runPass(gate_->hasEstablishedBaseline.load());
    }

    void runPass(bool emitNewActiveStates);

    void shutDown() {
        timer_.reset();
        if (connection_) {
            connection_->setEventHandler(nullptr);
        }
    }

private:
    // What records now; none when the server did not answer a query (no decision this pass).
    std::optional<std::vector<MeetingInputProcess>> readProcesses();
    void watch(PulseConnection& connection);

    CoreAudioMeetingInputMonitor& monitor_;
    std::shared_ptr<PassGate> gate_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<PulseConnection> connection_;
    // By pid and app: sandboxed apps may share an in-sandbox pid.
    using ProcessKey = std::pair<qint32, QString>;
    std::map<ProcessKey, MeetingInputProcess> observed_;
};

void CoreAudioMeetingInputMonitor::PassGate::queuePass() {
    const std::lock_guard lock(mutex);
    if (worker == nullptr || passWaiting) {
        return;
    }
    passWaiting = true;
    Worker* target = worker;
    QMetaObject::invokeMethod(
        target, [target] { target->runQueuedPass(); }, Qt::QueuedConnection);
}

void CoreAudioMeetingInputMonitor::Worker::watch(PulseConnection& connection) {
    connection.setEventHandler([gate = gate_](PulseServerEvent event) {
        switch (event) {
        case PulseServerEvent::sourceOutputChanged:
        case PulseServerEvent::clientChanged:
        case PulseServerEvent::sourceAdded:
        case PulseServerEvent::sourceRemoved:
        case PulseServerEvent::connectionLost:
            gate->queuePass();
            break;
        case PulseServerEvent::defaultsChanged:
            break;
        }
    });
    connection.subscribeToInputStreams();
}

std::optional<std::vector<MeetingInputProcess>> CoreAudioMeetingInputMonitor::Worker::readProcesses() {
    if (connection_ && !connection_->isAlive()) {
        // The server went away (or restarts): nothing records until the next poll reconnects.
        log().info(QStringLiteral("Meeting detection lost the sound server connection"));
        connection_->setEventHandler(nullptr);
        connection_.reset();
        return std::vector<MeetingInputProcess>{};
    }
    if (!connection_) {
        int error = 0;
        connection_ =
            PulseConnection::connect(QStringLiteral("Corvel meeting detection"), &error, gate_->abort);
        if (!connection_) {
            log().debug(QStringLiteral("Meeting detection cannot reach the sound server: ") +
                        PulseConnection::errorText(error));
            return std::vector<MeetingInputProcess>{};
        }
        watch(*connection_);
    }
    return MeetingInputProcessReader::read(*connection_);
}

void CoreAudioMeetingInputMonitor::Worker::runPass(bool emitNewActiveStates) {
    std::optional<std::vector<MeetingInputProcess>> read = readProcesses();
    if (!read) {
        // A query went unanswered: what was observed stands until a pass can tell.
        ++gate_->completedPasses;
        return;
    }
    std::map<ProcessKey, MeetingInputProcess> current;
    for (MeetingInputProcess& process : *read) {
        ProcessKey key{process.pid, process.app.bundleID};
        current.emplace(std::move(key), std::move(process));
    }
    for (const auto& [key, old] : observed_) {
        if (!current.contains(key) && old.isRunningInput) {
            monitor_.report({old.app, old.pid, false});
        }
    }
    for (const auto& [key, process] : current) {
        const qint32 pid = process.pid;
        const auto old = observed_.find(key);
        if (old != observed_.end()) {
            if (old->second.isRunningInput != process.isRunningInput) {
                log().info(
                    QStringLiteral("Meeting detection input transition bundle=%1 pid=%2 runningInput=%3")
                        .arg(process.app.bundleID)
                        .arg(pid)
                        .arg(flag(process.isRunningInput)));
                monitor_.report({process.app, pid, process.isRunningInput});
            }
        } else if (emitNewActiveStates && process.isRunningInput) {
            log().info(QStringLiteral("Meeting detection new active process bundle=%1 pid=%2")
                           .arg(process.app.bundleID)
                           .arg(pid));
            monitor_.report({process.app, pid, true});
        }
    }
    observed_ = std::move(current);
    ++gate_->completedPasses;
}

CoreAudioMeetingInputMonitor::CoreAudioMeetingInputMonitor(Timing timing)
    : timing_(timing)
    , gate_(std::make_shared<PassGate>()) {}

CoreAudioMeetingInputMonitor::CoreAudioMeetingInputMonitor()
    : CoreAudioMeetingInputMonitor(Timing{}) {}

CoreAudioMeetingInputMonitor::~CoreAudioMeetingInputMonitor() {
    setOnProcessInputChange(nullptr);
    gate_->detach();
    // Quitting never waits on the sound server: a pass waiting for an answer ends now.
    gate_->abort->fire();
    if (thread_) {
        Worker* worker = worker_.get();
        QMetaObject::invokeMethod(
            worker, [worker] { worker->shutDown(); }, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait();
    }
    // The connection closes with the worker, after its thread is gone.
    worker_.reset();
}

void CoreAudioMeetingInputMonitor::setOnProcessInputChange(Handler handler) {
    const std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

void CoreAudioMeetingInputMonitor::report(const MeetingDetectionProcessState& state) {
    const std::lock_guard lock(handlerMutex_);
    if (handler_) {
        handler_(state);
    }
}

bool CoreAudioMeetingInputMonitor::hasEstablishedBaseline() const {
    return gate_->hasEstablishedBaseline.load();
}

int CoreAudioMeetingInputMonitor::completedPassCount() const {
    return gate_->completedPasses.load();
}

void CoreAudioMeetingInputMonitor::start() {
    if (isStarted_) {
        return;
    }
    isStarted_ = true;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QString::fromLatin1(kThreadName));
    worker_ = std::make_unique<Worker>(*this, gate_);
    worker_->moveToThread(thread_.get());
    {
        const std::lock_guard lock(gate_->mutex);
        gate_->worker = worker_.get();
    }
    thread_->start();
    log().info(QStringLiteral("Meeting detection monitor starting CoreAudio process observation"));
    Worker* worker = worker_.get();
    const Timing timing = timing_;
    QMetaObject::invokeMethod(
        worker, [worker, timing] { worker->startPolling(timing); }, Qt::QueuedConnection);
    // Queued first on the monitor's thread, so every later pass runs after it and reports.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->runPass(false); }, Qt::QueuedConnection);
    gate_->hasEstablishedBaseline.store(true);
}

} // namespace corvel
