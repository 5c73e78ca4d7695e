#pragma once

#include "ui/design/CorvelTheme.h"

#include "detection/pending/PendingMeetingState.h"

#include <QString>

namespace corvel {

struct PendingMeeting;
class UserDefaults;

// How a pending meeting's state reads wherever it is shown in a small space (the pending page's
// header, the home page's and the sidebar's rows): its title in the app language, its symbol and its
// tint. Built from the meeting each time it is drawn, so a change of state or language shows at the
// next drawing. A plain value; main thread.
struct PendingMeetingStatusPresentation {
    QString title;
    QString symbol;
    CorvelTheme::Role tint = CorvelTheme::Role::accent;

    // A failed meeting in which the service heard no speech reads as such; every other meeting reads
    // as its state.
    static PendingMeetingStatusPresentation of(const PendingMeeting& meeting, const UserDefaults& defaults);

    // The localisation key of a state's title.
    static QString titleKey(PendingMeetingState state);
    // A state's title in the language current in `defaults`.
    static QString stateTitle(PendingMeetingState state, const UserDefaults& defaults);

    friend bool operator==(const PendingMeetingStatusPresentation&,
                           const PendingMeetingStatusPresentation&) = default;
};

} // namespace corvel
