/*
 * Reads the turn number after a "speaker-" or "text-" prefix, and gives no value for an ID of
 * another form.
 */
#include "ui/detail/TranscriptSearchSegmentID.h"

#include <QLatin1StringView>

namespace corvel::TranscriptSearchSegmentID {

std::optional<qint64> turnIndex(QStringView segmentID) {
    QStringView rest;
    if (segmentID.startsWith(QLatin1StringView("speaker-"))) {
        rest = segmentID.mid(8);
    } else if (segmentID.startsWith(QLatin1StringView("text-"))) {
        rest = segmentID.mid(5);
    } else {
        return std::nullopt;
    }
    if (rest.isEmpty()) {
        return std::nullopt;
    }
    // Digits only after an optional sign: Qt's parser would also take surrounding spaces.
    const QStringView digits =
        rest.front() == QLatin1Char('+') || rest.front() == QLatin1Char('-') ? rest.mid(1) : rest;
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar character : digits) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // The sign is still part of rest here, so "text--3" gives -3 and "text-+3" gives 3. Digits
    // beyond the range of qint64 make ok false, and the ID then belongs to no turn.
    const qint64 value = rest.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace corvel::TranscriptSearchSegmentID
