/*
 * Builds the summarizer's errors through one factory per case and gives each two texts: a fixed
 * English diagnostic for what, and a message for the user that is looked up only when
 * errorDescription is called.
 */
#include "assistant/LLMSummarizerError.h"

#include "foundation/LocalizationSupport.h"

#include <utility>

namespace corvel {

LLMSummarizerError::LLMSummarizerError(Case kind, QString message)
    : case_(kind)
    , message_(std::move(message)) {
    // Built here because what is noexcept and hands out a pointer into diagnostic_, so the text
    // has to exist as long as the error does.
    switch (case_) {
    case Case::localProvider:
        diagnostic_ = "summarizer error localProvider: " + message_.toStdString();
        break;
    case Case::invalidResponse:
        diagnostic_ = "summarizer error invalidResponse";
        break;
    case Case::noActiveProvider:
        diagnostic_ = "summarizer error noActiveProvider";
        break;
    }
}

LLMSummarizerError LLMSummarizerError::localProvider(const QString& message) {
    return LLMSummarizerError(Case::localProvider, message);
}

LLMSummarizerError LLMSummarizerError::invalidResponse() {
    return LLMSummarizerError(Case::invalidResponse, QString());
}

LLMSummarizerError LLMSummarizerError::noActiveProvider() {
    return LLMSummarizerError(Case::noActiveProvider, QString());
}

QString LLMSummarizerError::errorDescription(const UserDefaults& defaults) const {
    switch (case_) {
    case Case::localProvider:
        // Shown as it was given, without a lookup, so the caller passes text that is ready for the
        // user.
        return message_;
    case Case::invalidResponse:
        return LocalizationSupport::localizedString(QStringLiteral("nuvra_invalid_response"), defaults);
    case Case::noActiveProvider:
        return LocalizationSupport::localizedString(QStringLiteral("error_signed_out"), defaults);
    }
    return {};
}

} // namespace corvel
