/*
 * Converts an application error into the texts and choices shown to the user. The error code alone
 * picks the title key, retry flag and recovery action, except that API errors also consult the
 * HTTP status. The texts are then looked up through the given defaults and stored beside a copy of
 * the error.
 */
#include "recording/RecordingError.h"

#include "foundation/LocalizationSupport.h"

namespace corvel {
namespace {

// What a code decides by itself, before any language is involved. The title is a key rather than
// shown text, and it points to a string literal, so it needs no owner.
struct Presentation {
    const char* titleKey;
    bool canRetry;
    std::optional<RecoveryAction> action;
};

Presentation presentation(const AppError& error) {
    using Code = AppError::Code;
    // The switch has no default, which lets a compiler warn when a new code is not handled; the
    // return after it covers a value outside the listed ones.
    switch (error.code()) {
    case Code::fileNotFound:
        return {"error_title_generic", false, std::nullopt};
    case Code::fileWriteFailed:
        return {"error_title_file_write", false, RecoveryAction::openRecordingsFolder()};
    case Code::audioDeviceNotFound:
    case Code::audioCaptureFailed:
        return {"error_title_recording", false, std::nullopt};
    case Code::networkError:
    case Code::rateLimited:
    case Code::timeout:
        return {"error_title_network", true, RecoveryAction::openNetworkPreferences()};
    case Code::apiError: {
        // Server faults, timeouts and throttling pass; a refused request stays refused.
        const qint64 status = error.statusCode();
        // So 503, 408 and 429 offer a retry, while 401 or 404 do not.
        return {"error_title_transcription", status >= 500 || status == 408 || status == 429, std::nullopt};
    }
    case Code::transcriptionFailed:
        return {"error_title_transcription", false, std::nullopt};
    case Code::missingTranscriptionProviderToken:
    case Code::missingSummaryProviderToken:
    case Code::missingTranscriptionProvider:
        return {"error_title_api_key", false, RecoveryAction::openSettings()};
    case Code::documentsDirectoryNotFound:
    case Code::invalidAudioFormat:
    case Code::missingOpenAIToken:
    case Code::encodingFailed:
        return {"error_title_generic", false, std::nullopt};
    case Code::diskFull:
        return {"error_title_disk_full", false, std::nullopt};
    // The only case whose action carries an argument, the name of the settings pane to open.
    case Code::audioPermissionDenied:
        return {"error_title_permission", false,
                RecoveryAction::openSystemPreferences(QStringLiteral("Privacy_Microphone"))};
    }
    return {"error_title_generic", false, std::nullopt};
}

} // namespace

RecordingError RecordingError::from(const AppError& error, const UserDefaults& defaults) {
    const Presentation shown = presentation(error);
    // Trimming serves only the emptiness test: a description of nothing but spaces falls back to
    // the unknown-error text, any other is shown with its spacing intact.
    const QString description = error.errorDescription(defaults);
    return RecordingError{
        .id = QUuid::createUuid(),
        .title = LocalizationSupport::localizedString(QString::fromLatin1(shown.titleKey), defaults),
        .message = description.trimmed().isEmpty()
                       ? LocalizationSupport::localizedString(QStringLiteral("error_unknown"), defaults)
                       : description,
        .recoverySuggestion = error.recoverySuggestion(defaults),
        .canRetry = shown.canRetry,
        .recoveryAction = shown.action,
        .underlyingError = error,
    };
}

} // namespace corvel
