#pragma once

#include "account/RecordingAuthorization.h"

#include <QDateTime>

namespace corvel {

// Whether a starting recording opens a live-transcription session: only when recording is allowed
// and, with a known entitlement, at least 10 seconds of allowance are left and the plan transcribes
// live. A recording with less runs untranscribed.
namespace LiveTranscriptionAdmission {

bool admits(const RecordingAuthorization& authorization, const QDateTime& now);

} // namespace LiveTranscriptionAdmission

} // namespace corvel
