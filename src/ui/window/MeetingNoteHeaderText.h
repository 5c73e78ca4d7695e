#pragma once

#include "transcription/TranscriptFinalizationStatus.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

class MediumDateTimeFormatter;
class UserDefaults;

// The texts of a note's header: the metadata row (date, time, length) and the badge of a transcript
// the service has not finalised yet. Texts resolve in the language current in `defaults`. Pure.
class MeetingNoteHeaderText {
public:
    // "1h 5m", "1h 0m 5s", "42s": hours, minutes and seconds (halves of a second away from zero),
    // zero units at either end left out. Under half a second the formatter has nothing to say and the
    // seconds format shows the rounded count; nothing at all for a length that is not a finite number.
    static std::optional<QString> detailedDuration(double seconds, const UserDefaults& defaults);
    // The abbreviated form alone; empty when it has nothing to show.
    static QString abbreviatedDuration(double seconds, const UserDefaults& defaults);
    // The seconds format with the count rounded halves away from zero, 0 below 1.
    static QString secondsFallback(double seconds, const UserDefaults& defaults);
    // Date (the medium date pattern), short time, and the length when there is one.
    static QStringList metadataParts(const QDateTime& displayDate, std::optional<double> duration,
                                     const MediumDateTimeFormatter& formatter, const UserDefaults& defaults);
    // Pending and retry-scheduled read as awaiting; a terminal failure as failed; complete as nothing.
    static QString finalizationStatusTitle(TranscriptFinalizationStatus status, const UserDefaults& defaults);
};

} // namespace corvel
