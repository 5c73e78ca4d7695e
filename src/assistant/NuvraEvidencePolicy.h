#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// Whether a run asks for evidence links into the transcript.
enum class NuvraEvidencePolicy { Plain, Cited };

// The case name ("plain", ...); building from a raw value accepts exactly those texts.
QString rawValue(NuvraEvidencePolicy value);
std::optional<NuvraEvidencePolicy> nuvraEvidencePolicy(const QString& rawValue);
QList<NuvraEvidencePolicy> allNuvraEvidencePolicys();

} // namespace corvel
