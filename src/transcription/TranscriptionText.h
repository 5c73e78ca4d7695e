#pragma once

#include "transcription/RealtimeSessionErrors.h"

namespace corvel {

class UserDefaults;

// Where live transcription's messages get their words: the localisation tables, in the language the
// user chose in "appLanguage" at the moment a message is made.
class TranscriptionText {
public:
    // `defaults` must outlive every use of the result.
    static RealtimeSessionErrors::Localizer localizer(const UserDefaults& defaults);
    // For callers without user defaults: the system language.
    static RealtimeSessionErrors::Localizer systemLocalizer();
};

} // namespace corvel
