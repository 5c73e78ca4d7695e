#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace corvel {

// Whether Sign in with Apple and Google sign-in are offered; e-mail sign-in always is. Read from the
// process environment only ("CORVEL_ENABLE_APPLE_SIGN_IN", "CORVEL_ENABLE_GOOGLE_SIGN_IN").
struct AuthMethodAvailability {
    using Environment = QMap<QString, QString>;

    bool allowsApple = true;
    bool allowsGoogle = true;

    explicit AuthMethodAvailability(const Environment& environment);
    static AuthMethodAvailability fromProcessEnvironment();

    // "1", "true", "yes", "on" and "0", "false", "no", "off" in any letter case, with blanks (not line
    // breaks) around them; anything else, or no value, gives the default.
    static bool isEnabled(const std::optional<QString>& value, bool defaultValue);

    friend bool operator==(const AuthMethodAvailability&, const AuthMethodAvailability&) = default;
};

} // namespace corvel
