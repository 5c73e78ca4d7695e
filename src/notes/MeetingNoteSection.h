#pragma once

#include "notes/MeetingNoteItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace corvel {

// A day of the home list. Identity is `date`; equality covers all fields.
struct MeetingNoteSection {
    QDateTime date; // start of the day in the caller's calendar
    QString title;
    QList<MeetingNoteItem> items;

    friend bool operator==(const MeetingNoteSection&, const MeetingNoteSection&) = default;
};

} // namespace corvel
