#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace corvel {

class UserDefaults;

// What can go wrong in a browser hand-off (sign-in or connector linking). `cancelled` covers the
// user's cancel, the timeout and a return to the app without finishing; callers end quietly on it.
class BrowserCallbackError : public std::exception {
public:
    enum class Kind { failed, cancelled, stateMismatch, missingState, missingCode };

    static BrowserCallbackError failed(const QString& diagnostic);
    static BrowserCallbackError cancelled() { return BrowserCallbackError(Kind::cancelled); }
    static BrowserCallbackError stateMismatch() { return BrowserCallbackError(Kind::stateMismatch); }
    static BrowserCallbackError missingState() { return BrowserCallbackError(Kind::missingState); }
    static BrowserCallbackError missingCode() { return BrowserCallbackError(Kind::missingCode); }

    Kind kind() const { return kind_; }
    // The English diagnostic of `failed`, for logs only; empty otherwise.
    const QString& diagnostic() const { return diagnostic_; }

    // The text shown to people, in the app language current in `defaults`; none for `cancelled`,
    // which is shown as nothing at all.
    std::optional<QString> errorDescription(const UserDefaults& defaults) const;

    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const BrowserCallbackError& lhs, const BrowserCallbackError& rhs) {
        return lhs.kind_ == rhs.kind_ && lhs.diagnostic_ == rhs.diagnostic_;
    }

private:
    explicit BrowserCallbackError(Kind kind, QString diagnostic = {});

    Kind kind_;
    QString diagnostic_;
    std::string what_;
};

} // namespace corvel
