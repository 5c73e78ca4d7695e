#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <mutex>

namespace corvel::test {

struct CapturedLog {
    QString category; // "Audio", "Network", "UI" or "Lifecycle" for the app's own categories
    QtMsgType type;   // error level lines arrive as QtWarningMsg, faults as QtCriticalMsg
    QString message;
};

// Records every log line written while it lives (from any thread), and still passes them on to the
// previous handler. One at a time.
class LogCapture {
public:
    LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    QList<CapturedLog> lines() const;
    QStringList messages(const QString& category = {}) const;
    bool contains(const QString& message) const;
    // Lines that start with `prefix`.
    QStringList matching(const QString& prefix) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    mutable std::mutex mutex_;
    QList<CapturedLog> lines_;
    QtMessageHandler previous_ = nullptr;
};

} // namespace corvel::test
