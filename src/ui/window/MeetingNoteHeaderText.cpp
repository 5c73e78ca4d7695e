/*
 * Turns a length in seconds, a date and a finalisation status into display strings, keeping no
 * state between calls. metadataParts formats the date and time and asks detailedDuration for the
 * length, which tries abbreviatedDuration first and turns to secondsFallback when that comes back
 * empty. Both of these round through roundedSeconds, so they agree on the count.
 */
#include "ui/window/MeetingNoteHeaderText.h"

#include "api/APIText.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/MediumDateTimeFormatter.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace corvel {

namespace {

// Whole seconds, halves away from zero, clamped into 64 bits.
qint64 roundedSeconds(double seconds) {
    const double rounded = std::round(seconds);
    // This is 2^63, which a double holds exactly, while the largest qint64 does not fit a double.
    // Casting a double outside the qint64 range is undefined, so both ends are caught before the
    // cast.
    constexpr double kLimit = 9223372036854775808.0;
    if (rounded >= kLimit) {
        return std::numeric_limits<qint64>::max();
    }
    if (rounded <= -kLimit) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(rounded);
}

} // namespace

QString MeetingNoteHeaderText::abbreviatedDuration(double seconds, const UserDefaults& defaults) {
    if (!std::isfinite(seconds)) {
        return {};
    }
    // Rounding comes before the split into units so that it carries over: 59.6 becomes 60 and
    // reads as one minute, not as 60 seconds.
    const qint64 total = roundedSeconds(seconds);
    if (total <= 0) {
        return {};
    }
    const qint64 units[3] = {total / 3600, (total % 3600) / 60, total % 60};
    const char* keys[3] = {"meeting_notes_duration_hours_short", "meeting_notes_duration_minutes_short",
                           "meeting_notes_duration_seconds_short"};
    // The total is above zero here, so at least one unit is not zero and both searches stop inside
    // the array. 3605 gives {1, 0, 5}, where first is 0 and last is 2, so the zero minutes in the
    // middle stay; 3600 gives {1, 0, 0} and leaves the hours alone.
    int first = 0;
    while (units[first] == 0) {
        ++first;
    }
    int last = 2;
    while (units[last] == 0) {
        --last;
    }
    QStringList parts;
    for (int index = first; index <= last; ++index) {
        parts.append(APIText::localizedInteger(QString::fromLatin1(keys[index]), units[index], defaults));
    }
    return parts.join(QLatin1Char(' '));
}

QString MeetingNoteHeaderText::secondsFallback(double seconds, const UserDefaults& defaults) {
    // A negative or non-finite length counts as 0, so this form gives a text for whatever it is
    // passed.
    const qint64 count = std::isfinite(seconds) ? std::max<qint64>(0, roundedSeconds(seconds)) : 0;
    return APIText::localizedInteger(QStringLiteral("meeting_notes_seconds_format"), count, defaults);
}

std::optional<QString> MeetingNoteHeaderText::detailedDuration(double seconds, const UserDefaults& defaults) {
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    QString text = abbreviatedDuration(seconds, defaults);
    // A length of 0.4 rounds to 0 and has no abbreviated form, so it is shown as a count of 0
    // seconds; a negative length ends the same way.
    if (text.isEmpty()) {
        text = secondsFallback(seconds, defaults);
    }
    return text;
}

QStringList MeetingNoteHeaderText::metadataParts(const QDateTime& displayDate, std::optional<double> duration,
                                                 const MediumDateTimeFormatter& formatter,
                                                 const UserDefaults& defaults) {
    // Date and time are both taken from this one local value, so they cannot disagree about the
    // day near midnight.
    const QDateTime local = displayDate.toLocalTime();
    const QLocale locale = QLocale::system();
    QStringList parts{locale.toString(local.date(), formatter.datePattern()),
                      locale.toString(local.time(), formatter.timePattern())};
    // A missing length and a non-finite one both leave the list at two entries, so callers must
    // not count on a third.
    if (duration) {
        if (const std::optional<QString> text = detailedDuration(*duration, defaults)) {
            parts.append(*text);
        }
    }
    return parts;
}

QString MeetingNoteHeaderText::finalizationStatusTitle(TranscriptFinalizationStatus status,
                                                       const UserDefaults& defaults) {
    switch (status) {
    case TranscriptFinalizationStatus::pending:
    case TranscriptFinalizationStatus::retryScheduled:
        return LocalizationSupport::localizedString(QStringLiteral("pending_meeting_awaiting_title"),
                                                    defaults);
    case TranscriptFinalizationStatus::terminalFailure:
        return LocalizationSupport::localizedString(QStringLiteral("meeting_notes_finalization_failed"),
                                                    defaults);
    case TranscriptFinalizationStatus::complete:
        break;
    }
    return {};
}

} // namespace corvel
