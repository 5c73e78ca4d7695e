#pragma once

#include <QString>

namespace corvel {

// Localised texts of live transcription. Language: "en", "id", or empty for the system language.
// Falls back to English, then to the key itself.
class TranscriptionText {
public:
    static QString localized(const QString& key, const QString& language = {});
};

} // namespace corvel
