/*
 * Sends finished lines to Qt's logging under a fixed category, and builds those lines piece by
 * piece. A Logger only points at its category, which lives for the whole process when it comes
 * from the AppLogger functions. The LogLine methods append to one string and return the same
 * object, so calls chain and the fields appear in call order.
 */
#include "foundation/AppLogger.h"

#include "foundation/Text.h"

namespace corvel {
namespace {

Q_LOGGING_CATEGORY(audioCategory, "com.corvel.app.Audio")
Q_LOGGING_CATEGORY(networkCategory, "com.corvel.app.Network")
Q_LOGGING_CATEGORY(uiCategory, "com.corvel.app.UI")
Q_LOGGING_CATEGORY(lifecycleCategory, "com.corvel.app.Lifecycle")

} // namespace

void Logger::log(LogLevel level, const QString& line) const {
    const auto& cat = *category_;
    switch (level) {
    case LogLevel::Debug:
        if (cat.isDebugEnabled()) {
            // QMessageLogger's stream does not test the category itself, so each case asks first.
            // noquote() keeps Qt from putting quotes around the line and escaping it.
            QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).debug().noquote() << line;
        }
        break;
    case LogLevel::Info:
    // Qt has no level between info and warning, so Default shares the info switch and output.
    case LogLevel::Default:
        if (cat.isInfoEnabled()) {
            QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).info().noquote() << line;
        }
        break;
    case LogLevel::Error:
        if (cat.isWarningEnabled()) {
            QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).warning().noquote() << line;
        }
        break;
    // Critical, not fatal: Qt's fatal level would end the process.
    case LogLevel::Fault:
        if (cat.isCriticalEnabled()) {
            QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).critical().noquote() << line;
        }
        break;
    }
}

namespace AppLogger {
Logger audio() {
    return Logger(audioCategory());
}
Logger network() {
    return Logger(networkCategory());
}
Logger ui() {
    return Logger(uiCategory());
}
Logger lifecycle() {
    return Logger(lifecycleCategory());
}
} // namespace AppLogger

LogLine& LogLine::field(QStringView key, QStringView value) {
    // Nothing is quoted or escaped: field(u"title", u"a b") appends " title=a b", where the
    // value's end can no longer be told from the text.
    text_ += u' ' + key + u'=' + value;
    return *this;
}

LogLine& LogLine::field(QStringView key, qint64 value) {
    return field(key, QString::number(value));
}

LogLine& LogLine::field(QStringView key, double value) {
    return field(key, text::cNumber(value));
}

LogLine& LogLine::field(QStringView key, bool value) {
    return field(key, value ? QStringView(u"true") : QStringView(u"false"));
}

LogLine& LogLine::explain(QStringView explanation) {
    text_ += QStringView(u" \u2014 ") + explanation;
    return *this;
}

} // namespace corvel
