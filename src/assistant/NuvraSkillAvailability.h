#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// In which phase of a meeting a skill or prompt is offered.
enum class NuvraSkillAvailability { DuringMeeting, AfterMeeting, Both };

// The case name ("duringMeeting", ...); building from a raw value accepts exactly those texts.
QString rawValue(NuvraSkillAvailability value);
std::optional<NuvraSkillAvailability> nuvraSkillAvailability(const QString& rawValue);
QList<NuvraSkillAvailability> allNuvraSkillAvailabilitys();

} // namespace corvel
