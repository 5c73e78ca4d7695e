#pragma once

#include "foundation/AppError.h"
#include "recording/RecoveryAction.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

class UserDefaults;

// The error shown when saving or finishing a recording fails: worded texts, whether the failed
// operation may succeed when repeated, and at most one recovery action. The texts are resolved
// when the error is made, in the language current then.
struct RecordingError {
    // New for every error.
    QUuid id;
    QString title;
    // The application error's description, or the "error_unknown" text when it has none.
    QString message;
    std::optional<QString> recoverySuggestion;
    bool canRetry = false;
    std::optional<RecoveryAction> recoveryAction;
    std::optional<AppError> underlyingError;

    static RecordingError from(const AppError& error, const UserDefaults& defaults);
};

} // namespace corvel
