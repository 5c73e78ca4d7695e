#pragma once

#include <QString>

namespace corvel {

// A user-named group of notes in the sidebar. Identity in lists is `id`; equality covers all fields.
struct MeetingNoteGroup {
    QString id;
    QString name;        // already normalised
    qint64 position = 0; // ascending in the sidebar

    friend bool operator==(const MeetingNoteGroup&, const MeetingNoteGroup&) = default;
};

} // namespace corvel
