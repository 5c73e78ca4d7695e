/*
 * Gives a failed browser flow two wordings: the constructor composes the what() text once from the
 * kind and diagnostic, while errorDescription looks up localized text when asked. Every kind but
 * cancelled shares that localized text, so only kind() and what() tell them apart.
 */
#include "account/BrowserCallbackError.h"

#include "foundation/LocalizationSupport.h"

namespace corvel {

namespace {

const char* kindName(BrowserCallbackError::Kind kind) {
    switch (kind) {
    case BrowserCallbackError::Kind::failed:
        return "failed";
    case BrowserCallbackError::Kind::cancelled:
        return "cancelled";
    case BrowserCallbackError::Kind::stateMismatch:
        return "stateMismatch";
    case BrowserCallbackError::Kind::missingState:
        return "missingState";
    case BrowserCallbackError::Kind::missingCode:
        break;
    }
    // missingCode breaks out of the switch to reach this return, so no path ends without a string.
    return "missingCode";
}

} // namespace

BrowserCallbackError::BrowserCallbackError(Kind kind, QString diagnostic)
    : kind_(kind)
    , diagnostic_(std::move(diagnostic)) {
    // what() returns a pointer into this member, so the text has to live as long as the error
    // does.
    what_ = std::string("BrowserCallbackError.") + kindName(kind_);
    if (!diagnostic_.isEmpty())
        what_ += ": " + diagnostic_.toStdString();
}

BrowserCallbackError BrowserCallbackError::failed(const QString& diagnostic) {
    return BrowserCallbackError(Kind::failed, diagnostic);
}

std::optional<QString> BrowserCallbackError::errorDescription(const UserDefaults& defaults) const {
    if (kind_ == Kind::cancelled)
        return std::nullopt;
    return LocalizationSupport::localizedString(QStringLiteral("auth_oauth_failed"), defaults);
}

} // namespace corvel
