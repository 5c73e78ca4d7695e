#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The answer-speed preference carried with each request made from a skill or prompt.
enum class NuvraLatencyPolicy { Contextual, Standard, AlwaysFast };

// The case name ("contextual", ...); building from a raw value accepts exactly those texts.
QString rawValue(NuvraLatencyPolicy value);
std::optional<NuvraLatencyPolicy> nuvraLatencyPolicy(const QString& rawValue);
QList<NuvraLatencyPolicy> allNuvraLatencyPolicys();

} // namespace corvel
