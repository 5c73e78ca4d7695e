#pragma once

#include "foundation/AppLanguage.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace corvel {

// Dates with time as a desktop shows them in titles: "Dec 16, 2026, 3:04 PM", "16. Dez. 2026,
// 15:04". Qt has no medium date style, so the date pattern is the locale's long one without the
// weekday and with the month abbreviated; the time is the locale's short one, never with seconds
// (the C locale's has them). A plain value.
class MediumDateTimeFormatter {
public:
    // The system locale and time zone.
    MediumDateTimeFormatter();
    MediumDateTimeFormatter(QLocale locale, QTimeZone timeZone);

    // In the app's language: its locale, or the system's when the app follows the system.
    static MediumDateTimeFormatter inLanguage(const AppLanguage& language,
                                              QTimeZone timeZone = QTimeZone::systemTimeZone());

    QString string(const QDateTime& time) const;

    const QString& datePattern() const { return datePattern_; }
    const QString& timePattern() const { return timePattern_; }

    // The medium form of a long date pattern in QLocale's notation: the weekday field and the
    // separator beside it removed, a full month name shortened; quoted literals are kept as written.
    static QString mediumDatePattern(const QString& longPattern);
    // The locale's short time pattern without seconds or their fraction, and the separator before them.
    static QString shortTimePattern(const QLocale& locale);

private:
    QLocale locale_;
    QTimeZone timeZone_;
    QString datePattern_;
    QString timePattern_;
};

} // namespace corvel
