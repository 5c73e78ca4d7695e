#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringView>

namespace corvel {

enum class LogLevel { Debug, Info, Default, Error, Fault };

// One of the process's four log categories ("Audio", "Network", "UI", "Lifecycle") under
// "com.corvel.app". Thread-safe; usable from audio threads (it allocates only to format the line).
class Logger {
public:
    explicit Logger(const QLoggingCategory& category)
        : category_(&category) {}

    void log(LogLevel level, const QString& line) const;
    void debug(const QString& line) const { log(LogLevel::Debug, line); }
    void info(const QString& line) const { log(LogLevel::Info, line); }
    void notice(const QString& line) const { log(LogLevel::Default, line); }
    void error(const QString& line) const { log(LogLevel::Error, line); }
    void fault(const QString& line) const { log(LogLevel::Fault, line); }

    const QLoggingCategory& category() const { return *category_; }

private:
    const QLoggingCategory* category_;
};

namespace AppLogger {
inline constexpr char kSubsystem[] = "com.corvel.app";
Logger audio();
Logger network();
Logger ui();
Logger lifecycle();
} // namespace AppLogger

// Builds a line in the house format: "area.event key=value key=value — explanation".
class LogLine {
public:
    explicit LogLine(QStringView event)
        : text_(event.toString()) {}

    LogLine& field(QStringView key, QStringView value);
    LogLine& field(QStringView key, const QString& value) { return field(key, QStringView(value)); }
    LogLine& field(QStringView key, const char* value) { return field(key, QString::fromUtf8(value)); }
    // Without this, a u"..." literal would pick the bool overload (pointer to bool beats a conversion
    // to QStringView) and log "true".
    LogLine& field(QStringView key, const char16_t* value) { return field(key, QStringView(value)); }
    LogLine& field(QStringView key, qint64 value);
    LogLine& field(QStringView key, int value) { return field(key, static_cast<qint64>(value)); }
    LogLine& field(QStringView key, double value);
    LogLine& field(QStringView key, bool value);
    LogLine& explain(QStringView explanation);

    const QString& text() const { return text_; }
    operator QString() const { return text_; } // NOLINT: reads naturally at call sites

private:
    QString text_;
};

} // namespace corvel
