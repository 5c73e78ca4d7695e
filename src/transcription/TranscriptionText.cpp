/*
 * Wraps the localisation lookup in callables. The first holds a reference to the defaults and
 * passes them on at each call; the second is bound to the system language.
 */
#include "transcription/TranscriptionText.h"

#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"

namespace corvel {

RealtimeSessionErrors::Localizer TranscriptionText::localizer(const UserDefaults& defaults) {
    return [&defaults](const QString& key) { return LocalizationSupport::localizedString(key, defaults); };
}

RealtimeSessionErrors::Localizer TranscriptionText::systemLocalizer() {
    return [](const QString& key) { return LocalizationSupport::localizedString(key, AppLanguage::System); };
}

} // namespace corvel
