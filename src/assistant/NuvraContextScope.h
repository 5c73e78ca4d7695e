#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// Whether a prompt is about the latest topic of the conversation or the whole meeting.
enum class NuvraContextScope { CurrentTopic, WholeMeeting };

// The case name ("currentTopic", ...); building from a raw value accepts exactly those texts.
QString rawValue(NuvraContextScope value);
std::optional<NuvraContextScope> nuvraContextScope(const QString& rawValue);
QList<NuvraContextScope> allNuvraContextScopes();
// The localised name, in the app language current in `defaults`.
QString displayName(NuvraContextScope value, const UserDefaults& defaults);

} // namespace corvel
