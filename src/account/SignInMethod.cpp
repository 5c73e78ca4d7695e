/*
 * Maps sign-in methods to raw strings and back. The way back tries each entry of allSignInMethods,
 * so a method missing from that list could not be parsed.
 */
#include "account/SignInMethod.h"

namespace corvel {

QString signInMethodRawValue(SignInMethod method) {
    switch (method) {
    case SignInMethod::google:
        return QStringLiteral("google");
    case SignInMethod::apple:
        return QStringLiteral("apple");
    case SignInMethod::email:
        break;
    }
    return QStringLiteral("email");
}

std::optional<SignInMethod> signInMethodFromRawValue(const QString& raw) {
    for (const SignInMethod method : allSignInMethods()) {
        // The match is exact and case-sensitive: "Google" gives none.
        if (signInMethodRawValue(method) == raw)
            return method;
    }
    return std::nullopt;
}

QList<SignInMethod> allSignInMethods() {
    return {SignInMethod::google, SignInMethod::apple, SignInMethod::email};
}

} // namespace corvel
