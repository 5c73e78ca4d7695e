#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The ways a user signs in; the raw values are what the "lastUsedSignInMethod" default stores.
enum class SignInMethod { google, apple, email };

QString signInMethodRawValue(SignInMethod method);
// Exact raw values only; none for anything else.
std::optional<SignInMethod> signInMethodFromRawValue(const QString& raw);
QList<SignInMethod> allSignInMethods();

} // namespace corvel
