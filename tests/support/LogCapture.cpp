#include "support/LogCapture.h"

#include <QStringList>

#include <atomic>
#include <cstring>

namespace corvel::test {
namespace {
std::atomic<LogCapture*> active{nullptr};
constexpr char kPrefix[] = "com.corvel.app.";
} // namespace

LogCapture::LogCapture() {
    LogCapture* expected = nullptr;
    const bool first = active.compare_exchange_strong(expected, this);
    Q_ASSERT_X(first, "LogCapture", "only one capture at a time");
    Q_UNUSED(first);
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    active.store(nullptr);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogCapture* self = active.load();
    if (!self)
        return;
    QString category = QString::fromUtf8(context.category ? context.category : "");
    if (category.startsWith(QLatin1String(kPrefix)))
        category = category.mid(static_cast<qsizetype>(std::strlen(kPrefix)));
    {
        const std::lock_guard lock(self->mutex_);
        self->lines_.append({category, type, message});
    }
    if (self->previous_)
        self->previous_(type, context, message);
}

QList<CapturedLog> LogCapture::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

QStringList LogCapture::messages(const QString& category) const {
    QStringList result;
    for (const auto& line : lines())
        if (category.isEmpty() || line.category == category)
            result << line.message;
    return result;
}

bool LogCapture::contains(const QString& message) const {
    return messages().contains(message);
}

QStringList LogCapture::matching(const QString& prefix) const {
    QStringList result;
    for (const auto& message : messages())
        if (message.startsWith(prefix))
            result << message;
    return result;
}

void LogCapture::clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace corvel::test
