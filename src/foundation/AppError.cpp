/*
 * Builds errors through named factories and turns their code into localisation keys, user text and
 * a diagnostic name. A factory stores only the details its case needs; the other fields keep their
 * defaults. errorDescription looks up the text for descriptionKey and then fills it from those
 * fields, so the two switches have to agree on which texts take a value. recoverySuggestion
 * follows the same path through recoveryKey, without filling anything in.
 */
#include "foundation/AppError.h"

#include "foundation/AppLanguage.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"

#include <cmath>

namespace corvel {
namespace {

// Whole seconds toward zero; values no int64 can hold (never produced by the service client) clamp.
qint64 wholeSeconds(double seconds) {
    // NaN has to go first: it compares false with both bounds below and would reach the cast,
    // where its conversion is undefined.
    if (std::isnan(seconds)) {
        return 0;
    }
    // The literal is 2^63, one more than the largest qint64, so equality must clamp too. The
    // maximum itself has no exact double; converting it for the comparison would round it up to
    // this value.
    if (seconds >= 9.2233720368547758e18) {
        return std::numeric_limits<qint64>::max();
    }
    // Here the bound is exactly the smallest qint64, so equality gives the same result as the cast
    // would.
    if (seconds <= -9.2233720368547758e18) {
        return std::numeric_limits<qint64>::min();
    }
    // 12.9 becomes 12 and -0.5 becomes 0.
    return static_cast<qint64>(std::trunc(seconds));
}

} // namespace

AppError AppError::fileNotFound(const QUrl& file) {
    AppError error(Code::fileNotFound);
    error.url_ = file;
    return error;
}

AppError AppError::fileWriteFailed(const QUrl& file, std::optional<QString> underlyingError) {
    AppError error(Code::fileWriteFailed);
    error.url_ = file;
    error.underlying_ = std::move(underlyingError);
    return error;
}

AppError AppError::audioDeviceNotFound(const QString& text) {
    return AppError(Code::audioDeviceNotFound, text);
}

AppError AppError::audioCaptureFailed(const QString& text) {
    return AppError(Code::audioCaptureFailed, text);
}

AppError AppError::networkError(const QString& underlyingDescription) {
    return AppError(Code::networkError, underlyingDescription);
}

// The code and the message are kept apart because errorDescription fills in only the code; the
// message stays reachable through text().
AppError AppError::apiError(qint64 statusCode, const QString& message) {
    AppError error(Code::apiError, message);
    error.statusCode_ = statusCode;
    return error;
}

// An absent delay stays absent instead of becoming 0, since presence alone selects the wording:
// 0.0 still gives the text with seconds.
AppError AppError::rateLimited(std::optional<double> retryAfter) {
    AppError error(Code::rateLimited);
    error.retryAfter_ = retryAfter;
    return error;
}

// The message is kept for text() only; the description of this case is a fixed text.
AppError AppError::transcriptionFailed(const QString& message) {
    return AppError(Code::transcriptionFailed, message);
}

AppError AppError::missingTranscriptionProviderToken(const QString& text) {
    return AppError(Code::missingTranscriptionProviderToken, text);
}

AppError AppError::missingSummaryProviderToken(const QString& text) {
    return AppError(Code::missingSummaryProviderToken, text);
}

// There is no default label, so a compiler that checks enum switches can point out a new code
// without a key.
QString AppError::descriptionKey() const {
    switch (code_) {
    case Code::fileNotFound:
        return QStringLiteral("error_file_not_found");
    case Code::fileWriteFailed:
        return QStringLiteral("error_file_write");
    case Code::audioDeviceNotFound:
        return QStringLiteral("error_audio_device_not_found");
    case Code::audioCaptureFailed:
        return QStringLiteral("error_audio_capture_failed");
    case Code::networkError:
        return QStringLiteral("error_network");
    case Code::apiError:
        return QStringLiteral("error_api_redacted");
    // errorDescription tests the same optional, which keeps the seconds text paired with a value
    // to fill in.
    case Code::rateLimited:
        return retryAfter_ ? QStringLiteral("error_rate_limit_seconds")
                           : QStringLiteral("error_rate_limit_generic");
    case Code::transcriptionFailed:
        return QStringLiteral("transcription_failed_generic");
    // These four codes share one description, so a text passed to the token factories does not
    // show in it.
    case Code::missingTranscriptionProviderToken:
    case Code::missingSummaryProviderToken:
    case Code::missingTranscriptionProvider:
    case Code::missingOpenAIToken:
        return QStringLiteral("error_managed_service_unavailable");
    case Code::documentsDirectoryNotFound:
        return QStringLiteral("error_documents_access");
    case Code::diskFull:
        return QStringLiteral("error_disk_space");
    case Code::audioPermissionDenied:
        return QStringLiteral("error_microphone_denied");
    case Code::timeout:
        return QStringLiteral("error_timeout");
    case Code::invalidAudioFormat:
        return QStringLiteral("error_invalid_audio_format");
    case Code::encodingFailed:
        return QStringLiteral("error_encode_failed");
    }
    // Reached only if code_ holds a value outside the enumerators; the key is then still not
    // empty.
    return QStringLiteral("error_encode_failed");
}

// Unlike descriptionKey, this has a default: a newly added code silently gets no suggestion until
// it is listed here.
std::optional<QString> AppError::recoveryKey() const {
    switch (code_) {
    case Code::rateLimited:
        return QStringLiteral("recovery_wait_retry");
    case Code::missingTranscriptionProviderToken:
    case Code::missingSummaryProviderToken:
    case Code::missingTranscriptionProvider:
    case Code::missingOpenAIToken:
        return QStringLiteral("recovery_add_api_key");
    case Code::diskFull:
        return QStringLiteral("recovery_free_disk_space");
    case Code::audioPermissionDenied:
        return QStringLiteral("recovery_microphone_settings");
    default:
        return std::nullopt;
    }
}

// The arguments must suit the text that descriptionKey picks. A new case whose text has
// placeholders needs its own branch, because the default returns the text unfilled.
QString AppError::errorDescription(const UserDefaults& defaults) const {
    const AppLanguage language = AppLanguage::current(defaults);
    const QString format = LocalizationSupport::localizedString(descriptionKey(), language);
    switch (code_) {
    case Code::fileNotFound:
    case Code::fileWriteFailed:
        // Only the last path component is shown: a file at /tmp/a/memo.wav appears as memo.wav.
        return text::fillPlaceholders(format, {url_.fileName()});
    case Code::audioDeviceNotFound:
    case Code::audioCaptureFailed:
    case Code::networkError:
        // The stored text goes into the description as it is, so callers should pass wording fit
        // for users.
        return text::fillPlaceholders(format, {text_});
    case Code::apiError:
        return text::fillPlaceholders(format, {statusCode_});
    case Code::rateLimited:
        if (retryAfter_) {
            // A delay of 30.7 is shown as 30, since the fraction is dropped, not rounded.
            return text::fillPlaceholders(format, {wholeSeconds(*retryAfter_)});
        }
        return format;
    default:
        return format;
    }
}

std::optional<QString> AppError::recoverySuggestion(const UserDefaults& defaults) const {
    const auto key = recoveryKey();
    if (!key) {
        return std::nullopt;
    }
    return LocalizationSupport::localizedString(*key, AppLanguage::current(defaults));
}

// Every result is a string literal, so the pointer outlives the error and nothing is allocated
// that could throw.
const char* AppError::what() const noexcept {
    switch (code_) {
    case Code::fileNotFound:
        return "AppError.fileNotFound";
    case Code::fileWriteFailed:
        return "AppError.fileWriteFailed";
    case Code::audioDeviceNotFound:
        return "AppError.audioDeviceNotFound";
    case Code::audioCaptureFailed:
        return "AppError.audioCaptureFailed";
    case Code::networkError:
        return "AppError.networkError";
    case Code::apiError:
        return "AppError.apiError";
    case Code::rateLimited:
        return "AppError.rateLimited";
    case Code::transcriptionFailed:
        return "AppError.transcriptionFailed";
    case Code::missingTranscriptionProviderToken:
        return "AppError.missingTranscriptionProviderToken";
    case Code::missingSummaryProviderToken:
        return "AppError.missingSummaryProviderToken";
    case Code::documentsDirectoryNotFound:
        return "AppError.documentsDirectoryNotFound";
    case Code::diskFull:
        return "AppError.diskFull";
    case Code::audioPermissionDenied:
        return "AppError.audioPermissionDenied";
    case Code::timeout:
        return "AppError.timeout";
    case Code::invalidAudioFormat:
        return "AppError.invalidAudioFormat";
    case Code::missingTranscriptionProvider:
        return "AppError.missingTranscriptionProvider";
    case Code::missingOpenAIToken:
        return "AppError.missingOpenAIToken";
    case Code::encodingFailed:
        return "AppError.encodingFailed";
    }
    return "AppError";
}

} // namespace corvel
