#include "foundation/SerialWorker.h"

#include <QMetaObject>

namespace corvel {

SerialWorker::SerialWorker(const QString& name)
    : thread_(std::make_unique<QThread>())
    , context_(std::make_unique<QObject>()) {
    thread_->setObjectName(name);
    context_->moveToThread(thread_.get());
    thread_->start();
}

SerialWorker::~SerialWorker() {
    // Queued after every task already posted, so those still run before the thread stops.
    QThread* thread = thread_.get();
    QMetaObject::invokeMethod(
        context_.get(), [thread] { thread->quit(); }, Qt::QueuedConnection);
    thread_->wait();
}

void SerialWorker::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

bool SerialWorker::isCurrentThread() const {
    return QThread::currentThread() == thread_.get();
}

} // namespace corvel
