#pragma once

#include "notes/MeetingNotesScope.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

struct MeetingNoteItem;
struct PendingMeeting;
class UserDefaults;

// One entry of a note's actions menu (the home row's ⋯ and context menu, the note header's menu).
struct MeetingNotesRowAction {
    enum class Kind { archive, restore, divider, remove };
    Kind kind = Kind::archive;
    // Localisation key of the label and the symbol beside it; empty for a divider.
    QString key;
    QString symbol;
    bool destructive = false;

    friend bool operator==(const MeetingNotesRowAction&, const MeetingNotesRowAction&) = default;
};

// The texts and menus of the home list's rows, decided apart from drawing so that both the list and
// the note header ask the same rules. Texts resolve in the language current in `defaults`. Pure.
class MeetingNotesHomeRowText {
public:
    // Whole minutes of a length, halves away from zero, at least 1, clamped to 64 bits; nothing for a
    // length that is not a finite number.
    static std::optional<qint64> minuteCount(double seconds);
    // "N min"; a length that is not a finite number reads as the transcript label.
    static QString durationString(double seconds, const UserDefaults& defaults);
    // The row's second line: a preview with something in it (as stored), else the length, else the
    // transcript label.
    static QString metadataText(const MeetingNoteItem& item, const UserDefaults& defaults);
    // A local note in the active list offers archive alone; a workspace note archive and delete; any
    // note in the archive restore and delete.
    static QList<MeetingNotesRowAction> rowActions(MeetingNotesScope scope, bool hasWorkspaceID);
    // The state line of a pending meeting's row at `at`.
    static QString pendingSubtitle(const PendingMeeting& meeting, const QDateTime& at,
                                   const UserDefaults& defaults);
};

} // namespace corvel
