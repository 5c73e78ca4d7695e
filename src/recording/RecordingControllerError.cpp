/*
 * Looks the refusal's text up at each call, so it follows a changed language.
 */
#include "recording/RecordingControllerError.h"

#include "foundation/LocalizationSupport.h"

namespace corvel {

QString RecordingControllerError::errorDescription(const UserDefaults& defaults) const {
    return LocalizationSupport::localizedString(QStringLiteral("recording_already_in_progress"), defaults);
}

} // namespace corvel
