#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace corvel {

// A day of the home list over one list of notes: its rows are positions in that list, in list order.
// Holding positions rather than copies keeps a grouping of thousands of notes small. Identity is
// `date`; equality covers all fields.
struct MeetingNoteDay {
    QDateTime date; // start of the day in the caller's calendar
    QString title;
    QList<qsizetype> rows;

    friend bool operator==(const MeetingNoteDay&, const MeetingNoteDay&) = default;
};

} // namespace corvel
