#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// Whether the meeting is still running or over: selects quick actions and recommended templates.
// It has no coded form; the raw value identifies it in lists.
enum class NuvraMeetingPhase { DuringMeeting, AfterMeeting };

// The case name ("duringMeeting", ...); building from a raw value accepts exactly those texts.
QString rawValue(NuvraMeetingPhase value);
std::optional<NuvraMeetingPhase> nuvraMeetingPhase(const QString& rawValue);
QList<NuvraMeetingPhase> allNuvraMeetingPhases();
// The localised name, in the app language current in `defaults`.
QString displayName(NuvraMeetingPhase value, const UserDefaults& defaults);

} // namespace corvel
