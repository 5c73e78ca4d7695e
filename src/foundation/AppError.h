#pragma once

#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <utility>

namespace corvel {

class UserDefaults;

// The typed error of the recording and notes pipeline. Each case maps to a localisation key for its
// description and, for some cases, one for a recovery suggestion; both texts are resolved when they
// are read, in the language chosen at that moment, so a kept error follows a language switch.
class AppError : public std::exception {
public:
    enum class Code {
        fileNotFound,
        fileWriteFailed,
        audioDeviceNotFound,
        audioCaptureFailed,
        networkError,
        apiError,
        rateLimited,
        transcriptionFailed,
        missingTranscriptionProviderToken,
        missingSummaryProviderToken,
        documentsDirectoryNotFound,
        diskFull,
        audioPermissionDenied,
        timeout,
        invalidAudioFormat,
        missingTranscriptionProvider,
        missingOpenAIToken,
        encodingFailed,
    };

    static AppError fileNotFound(const QUrl& file);
    // `underlyingError` is kept for diagnostics; it never appears in the description.
    static AppError fileWriteFailed(const QUrl& file, std::optional<QString> underlyingError = std::nullopt);
    static AppError audioDeviceNotFound(const QString& text);
    static AppError audioCaptureFailed(const QString& text);
    // `underlyingDescription` is the underlying error's own localised description.
    static AppError networkError(const QString& underlyingDescription);
    // The message is never shown: it may carry whatever the service sent.
    static AppError apiError(qint64 statusCode, const QString& message);
    static AppError rateLimited(std::optional<double> retryAfter);
    static AppError transcriptionFailed(const QString& message);
    static AppError missingTranscriptionProviderToken(const QString& text);
    static AppError missingSummaryProviderToken(const QString& text);
    static AppError documentsDirectoryNotFound() { return AppError(Code::documentsDirectoryNotFound); }
    static AppError diskFull() { return AppError(Code::diskFull); }
    static AppError audioPermissionDenied() { return AppError(Code::audioPermissionDenied); }
    static AppError timeout() { return AppError(Code::timeout); }
    static AppError invalidAudioFormat() { return AppError(Code::invalidAudioFormat); }
    static AppError missingTranscriptionProvider() { return AppError(Code::missingTranscriptionProvider); }
    static AppError missingOpenAIToken() { return AppError(Code::missingOpenAIToken); }
    static AppError encodingFailed() { return AppError(Code::encodingFailed); }

    Code code() const { return code_; }
    const QUrl& url() const { return url_; }      // fileNotFound, fileWriteFailed
    const QString& text() const { return text_; } // cases with a text or message
    const std::optional<QString>& underlyingError() const { return underlying_; } // fileWriteFailed
    qint64 statusCode() const { return statusCode_; }                             // apiError
    std::optional<double> retryAfter() const { return retryAfter_; }              // rateLimited

    // The localisation keys of the case (the recovery key is absent for cases without one).
    QString descriptionKey() const;
    std::optional<QString> recoveryKey() const;

    // The description in the language current in `defaults` now; never empty.
    QString errorDescription(const UserDefaults& defaults) const;
    // The recovery text in that language, or nothing for cases without one.
    std::optional<QString> recoverySuggestion(const UserDefaults& defaults) const;

    // The case name, for diagnostics only; user-visible text comes from errorDescription().
    const char* what() const noexcept override;

private:
    explicit AppError(Code code)
        : code_(code) {}
    AppError(Code code, QString text)
        : code_(code)
        , text_(std::move(text)) {}

    Code code_;
    QUrl url_;
    QString text_;
    std::optional<QString> underlying_;
    qint64 statusCode_ = 0;
    std::optional<double> retryAfter_;
};

} // namespace corvel
