#include "foundation/SerialWorker.h"

#include <QMetaObject>

namespace corvel {

SerialWorker::SerialWorker(const QString& name)
    : thread_(std::make_unique<QThread>())
    , context_(std::make_unique<QObject>()) {
    thread_->setObjectName(name);
    context_->moveToThread(thread_.get());
}

SerialWorker::~SerialWorker() {
    // A worker never given a task never started its thread.
    if (!thread_->isRunning() && !thread_->isFinished()) {
        return;
    }
    // Queued after every task already posted, so those still run before the thread stops.
    QThread* thread = thread_.get();
    QMetaObject::invokeMethod(
        context_.get(), [thread] { thread->quit(); }, Qt::QueuedConnection);
    thread_->wait();
}

void SerialWorker::post(std::function<void()> fn) {
    // Queued before the thread runs, a task waits in the context's queue until its loop starts.
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
    startOnce();
}

void SerialWorker::startOnce() {
    std::call_once(started_, [this] { thread_->start(); });
}

bool SerialWorker::isCurrentThread() const {
    return QThread::currentThread() == thread_.get();
}

} // namespace corvel
